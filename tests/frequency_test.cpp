// The frequency library against published values: the L-moment sample of
// lmoments3 (Hosking's routines) and the quantile anchors of ffaframework
// and Bulletin 17B, read where they are published beside the checkout.
#include <gtest/gtest.h>

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frequency/frequency.h"

namespace kolv::frequency {
namespace {

// The lines of one "[section ...]" of a reference file, up to the next.
std::vector<std::string> section(const std::string& file, const std::string& heading) {
    // A file that cannot be opened reads as no lines, so the result is empty, just as for an
    // unknown heading. The callers notice by their size checks, their counts or the throw of
    // at(0).
    std::ifstream in(std::string(KOLV_FREQUENCY_DIR) + "/" + file);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // The heading is matched as a prefix right after the bracket, so "data" also takes
            // "[data, 11 values]". Two sections that begin alike would be joined in file order.
            inside = line.rfind("[" + heading, 0) == 0;
            continue;
        }
        // Blank lines and lines starting with '#' are dropped, but a '#' further along stays in
        // the line and is left to the caller.
        if (inside && !line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// "name : a b c" or "name : label a label b": the numbers in order.
std::map<std::string, std::vector<double>> rows(const std::vector<std::string>& lines) {
    // The rows come back sorted by name, not in file order, and a name met twice has its numbers
    // appended to one entry.
    std::map<std::string, std::vector<double>> table;
    for (const std::string& line : lines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream name(line.substr(0, colon));
        std::string key;
        // The first word before the colon is the key, which also trims the padding in front of the
        // colon.
        name >> key;
        // A '(' ends the numbers, so a remark in brackets adds none. In "gam : 1 2 (note)" the
        // colon is at 4 and the bracket at 10, so 10 - 4 - 1 = 5 characters are taken, " 1 2 ".
        std::istringstream rest(line.substr(
            colon + 1, line.find('(') == std::string::npos ? std::string::npos : line.find('(') - colon - 1));
        std::string word;
        while (rest >> word) {
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            // A word counts as a number if strtod uses all of it, which is how the labels fall
            // away. The entry is made at the first number, so a row with labels alone does not
            // appear in the table or in its size.
            if (end != word.c_str() && *end == '\0') table[key].push_back(value);
        }
    }
    return table;
}

// The file is read anew at each call, and the values are those on the first data line of the
// section. If the section is empty, at(0) throws and the calling test fails.
std::vector<double> sample_data() {
    const auto lines = section("lmoments-sample.txt", "data");
    std::istringstream in(lines.at(0));
    std::vector<double> data;
    double x = 0.0;
    while (in >> x) data.push_back(x);
    return data;
}

// lmoments3's names for the twelve distributions, ours beside them.
const std::map<std::string, Distribution> reference_names = {
    {"exp", Distribution::exp},
    {"gam", Distribution::gam},
    {"gev", Distribution::gev},
    {"glo", Distribution::glo},
    {"gno", Distribution::ln3},
    {"gpa", Distribution::gpa},
    {"gum", Distribution::gum},
    {"kap", Distribution::kap},
    {"nor", Distribution::nor},
    {"pe3", Distribution::pe3},
    {"wak", Distribution::wak},
    {"wei", Distribution::wei},
};

// The package's assert_almost_equal(decimal=6).
constexpr double six_decimals = 1.5e-6;

// Default options, so the tests below compare the plain L-moment fit. The result may have ok
// false, which a caller that needs the parameters has to check.
Fit lmoment_fit(Distribution d) { return fit(d, Method::lmom, sample_data(), FitOptions{}); }

TEST(SampleLmoments, ReproduceTheFiveRatiosOfTheElevenValues) {
    const auto expected = section("lmoments-sample.txt", "expected sample L-moment");
    // Fatal, because the loop indexes expected up to 4.
    ASSERT_EQ(expected.size(), 5U);
    const Sample s = make_sample(sample_data());
    const double got[] = {s.lmom.l1, s.lmom.l2, s.lmom.t3, s.lmom.t4, s.lmom.t5};
    for (std::size_t k = 0; k < 5; ++k) {
        // The number is what follows the '='. Without one, find gives npos, npos + 1 wraps to 0,
        // and the line is parsed from its start.
        const double value = std::stod(expected[k].substr(expected[k].find('=') + 1));
        // Half a unit of the eighth decimal.
        EXPECT_NEAR(got[k], value, 5e-9) << expected[k];
    }
}

// The reference stops the kappa's iteration when tau3 and tau4 are within
// 1e-6 of the sample's, which leaves its xi and alpha uncertain at about 3e-5
// (k and h at 1e-6); this iterates to 1e-10. The kappa's values are held at
// what that uncertainty gives.
double kappa_tolerance(double printed) { return std::max(printed, 3e-5); }

TEST(LmomentFits, ReproduceTheParametersOfTwelveDistributions) {
    const auto expected = rows(section("lmoments-sample.txt", "expected L-moment fits"));
    // The keys are distinct and at() throws on a name outside reference_names, so twelve rows mean
    // that each of its twelve distributions is compared.
    ASSERT_EQ(expected.size(), 12U);
    for (const auto& [name, values] : expected) {
        const Fit f = lmoment_fit(reference_names.at(name));
        ASSERT_TRUE(f.ok) << name << ": " << f.message;
        const int free = row_of(f.distribution).parameter_count;
        // Fatal, since the loop below indexes the printed values by the fit's own parameter count.
        // It also catches a label read as a number.
        ASSERT_EQ(static_cast<int>(values.size()), free) << name;
        for (int k = 0; k < free; ++k) {
            // Parameters are compared by position, so the file's column order must be that of
            // Parameters::value. For the kappa the first two, xi and alpha, get the wider
            // tolerance, and k and h keep the six decimals.
            EXPECT_NEAR(f.parameters.value[static_cast<std::size_t>(k)],
                        values[static_cast<std::size_t>(k)],
                        name == "kap" && k < 2 ? kappa_tolerance(six_decimals) : six_decimals)
                << name << " parameter " << k;
        }
    }
}

TEST(LmomentFits, QuantilesAtTwentyFiftyAndEightyPercent) {
    // The package's gam and pe3 quantiles come from its rounded parameters
    // (its header says so): those two at 1 in the sixth decimal.
    const auto expected = rows(section("lmoments-sample.txt", "expected quantiles"));
    ASSERT_EQ(expected.size(), 12U);
    const double f[] = {0.2, 0.5, 0.8};
    for (const auto& [name, values] : expected) {
        const Fit fitted = lmoment_fit(reference_names.at(name));
        // The 2.5e-6 is the usual 1.5e-6 plus the one unit of the sixth decimal.
        const double tolerance = name == "gam" || name == "pe3" ? 2.5e-6
                                 : name == "kap"                ? kappa_tolerance(six_decimals)
                                                                : six_decimals;
        for (std::size_t k = 0; k < 3; ++k) {
            // The printed columns are taken in the order of f above, so values[0] is the quantile
            // at 0.2.
            EXPECT_NEAR(fitted_quantile(fitted, f[k]), values[k], tolerance) << name << " at F = " << f[k];
        }
    }
}

TEST(LmomentFits, CdfsAtTwoFiveAndEight) {
    const auto expected = rows(section("lmoments-sample.txt", "expected cdf"));
    // One row fewer than the twelve fits: this section does not list every distribution.
    ASSERT_EQ(expected.size(), 11U);
    const double x[] = {2.0, 5.0, 8.0};
    for (const auto& [name, values] : expected) {
        const Fit fitted = lmoment_fit(reference_names.at(name));
        for (std::size_t k = 0; k < 3; ++k) {
            // Checked at values of x within the data's scale and not at the fitted quantiles, so
            // an error shared by a quantile and its inverse cannot cancel out here.
            EXPECT_NEAR(
                fitted_cdf(fitted, x[k]), values[k], name == "kap" ? kappa_tolerance(six_decimals) : six_decimals)
                << name << " at x = " << x[k];
        }
    }
}

TEST(LmomentFits, TheoreticalRatiosOfTheFittedDistributions) {
    const auto expected = rows(section("lmoments-sample.txt", "expected theoretical"));
    ASSERT_EQ(expected.size(), 8U);
    for (const auto& [name, values] : expected) {
        const Fit fitted = lmoment_fit(reference_names.at(name));
        const auto tau = lmoment_ratios(fitted.distribution, fitted.parameters);
        // A row holds four numbers, of which the last two are t3 and t4. lmoment_ratios returns
        // just those two, hence index 0 against 2 and 1 against 3.
        EXPECT_NEAR(tau[0], values[2], six_decimals) << name;
        EXPECT_NEAR(tau[1], values[3], six_decimals) << name;
    }
}

TEST(LmomentFits, NegativeLogLikelihoodOfTheSample) {
    const auto lines = section("lmoments-sample.txt", "expected negative log-likelihood");
    // The pairs of name and value run over two lines. They are joined with a space so that the
    // last word of the first line does not merge with the first word of the second.
    std::istringstream in(lines.at(0) + " " + lines.at(1));
    std::string name;
    double expected = 0.0;
    int count = 0;
    // Reading stops at the first pair that does not parse, without an error. The count after the
    // loop is what shows that the list was read to its end.
    while (in >> name >> expected) {
        const Fit fitted = lmoment_fit(reference_names.at(name));
        const DistributionRow& row = row_of(fitted.distribution);
        double sum = 0.0;
        // The likelihood is summed here from the row's log density, so this tests log_pdf at the
        // fitted parameters independently of the maximum likelihood fit.
        for (const double x : sample_data()) sum -= row.log_pdf(fitted.parameters, x);
        EXPECT_NEAR(sum, expected, name == "kap" ? kappa_tolerance(1.5e-6) : 1.5e-6) << name;
        ++count;
    }
    EXPECT_EQ(count, 12);
}

// ffaframework's parameters in Hosking's convention (its GEV shape is -k,
// its LNO and LP3 natural logs: converted here).
struct Anchor {
    // Used in failure messages; it is not compared with the name in the file.
    const char* label;
    Distribution distribution;
    Parameters parameters;
};

TEST(QuantileFunctions, AnchorsAtTenFiftyAndNinetyPercent) {
    // The source's LP3 has its standard deviation in natural logs and ours in base 10 logs.
    // Dividing by ln 10 converts it: 1 becomes 0.4343.
    const double ln10 = std::log(10.0);
    const Anchor anchors[] = {
        {"GUM", Distribution::gum, {{1, 2}}},
        {"NOR", Distribution::nor, {{1, 2}}},
        {"LNO", Distribution::ln2, {{0, 1, 2}}},
        {"GEV", Distribution::gev, {{0, 1, 0}}},
        {"GEV", Distribution::gev, {{0, 1, 1}}},
        {"GLO", Distribution::glo, {{0, 1, 0}}},
        {"GLO", Distribution::glo, {{0, 1, 1}}},
        {"GNO", Distribution::ln3, {{1, 2, 0}}},
        {"GNO", Distribution::ln3, {{0, 1, 1}}},
        {"PE3", Distribution::pe3, {{0, 1, 0}}},
        {"PE3", Distribution::pe3, {{0, 1, 1}}},
        {"PE3", Distribution::pe3, {{0, 1, -1}}},
        {"LP3", Distribution::lp3, {{0, 1 / ln10, 0}}},
        {"LP3", Distribution::lp3, {{0, 1 / ln10, 1}}},
        {"LP3", Distribution::lp3, {{0, 1 / ln10, -1}}},
        {"WEI", Distribution::wei, {{0, 1, 1}}},
    };
    // The file's rows in order, each "NAME (a, b[, c]) : q10 q50 q90", each
    // number held to one unit of its last printed decimal (the file notes the
    // source's own rounding of some last digits).
    std::vector<std::vector<double>> printed;
    // The tolerance of each printed number, in the same layout as printed, so that both can be
    // indexed by [row][column].
    std::vector<std::vector<double>> unit;
    for (const std::string& line : section("quantile-anchors.txt", "A:")) {
        // Takes the text between the colon and a trailing '#' remark. Without a '#', npos less the
        // colon's position is still far beyond the line's length, and substr stops at the end.
        std::istringstream in(line.substr(line.find(':') + 1, line.find('#') - line.find(':') - 1));
        std::vector<double> q;
        std::vector<double> u;
        std::string word;
        while (in >> word) {
            q.push_back(std::stod(word));
            const std::size_t point = word.find('.');
            // One unit of the last printed decimal: "0.3665" has 6 characters with the point at 1,
            // so 4 decimals and 1e-4. A number without a point gets 10^0 = 1.
            u.push_back(std::pow(10.0, -static_cast<double>(point == std::string::npos ? 0 : word.size() - point - 1)));
        }
        printed.push_back(q);
        unit.push_back(u);
    }
    // The file's rows and the anchors are paired by position alone. A row added, removed or moved
    // in one must be changed likewise in the other; this check sees a difference in number but not
    // in order.
    ASSERT_EQ(printed.size(), std::size(anchors));
    const double f[] = {0.1, 0.5, 0.9};
    for (std::size_t a = 0; a < std::size(anchors); ++a) {
        const DistributionRow& row = row_of(anchors[a].distribution);
        for (std::size_t k = 0; k < 3; ++k) {
            const double q = row.quantile(anchors[a].parameters, f[k]);
            // Four decimals as printed; the source's own rounding of the last
            // digit (noted in the file) allows one unit more.
            EXPECT_NEAR(q, printed[a][k], unit[a][k]) << anchors[a].label << " row " << a << " at F = " << f[k];
            // The cdf is taken at the computed quantile and not at the printed one, so this is a
            // round trip, free of the file's rounding.
            EXPECT_NEAR(row.cdf(anchors[a].parameters, q), f[k], 1e-4) << anchors[a].label << " row " << a;
        }
    }
}

TEST(PearsonThree, FrequencyFactorsOfBulletin17B) {
    int count = 0;
    for (const std::string& line : section("quantile-anchors.txt", "B:")) {
        // Skips the lines of the section that are not rows of the table.
        if (line.rfind("G =", 0) != 0) continue;
        const double g = std::stod(line.substr(3, line.find(':') - 3));
        std::istringstream in(line.substr(line.find(':') + 1));
        std::string word;
        while (in >> word) {
            // A row reads "P", a probability, its factor, then "|" before the next pair. The
            // markers are passed over, and any other word is taken as a probability with the
            // factor right behind it.
            if (word != "P" && word != "|") {
                const double p = std::stod(word);
                in >> word;
                // The table's own last digit differs by one at G = -0.4 (noted).
                EXPECT_NEAR(frequency_factor(g, p), std::stod(word), 1.5e-5) << "G = " << g << " P = " << p;
                ++count;
            }
        }
    }
    // Guards against a change of layout in the file that would leave the loops with little or
    // nothing to compare.
    EXPECT_EQ(count, 20);
}

TEST(PearsonThree, TheWilsonHilfertyApproximationIsCloseWithinItsRange) {
    // Zero is left out because the approximation divides by the skew.
    for (const double g : {-1.0, -0.4, 0.3, 1.0}) {
        for (const double p : {0.5, 0.1, 0.01}) {
            Parameters normal;
            normal.value = {0.0, 1.0};
            // frequency_factor takes the probability of exceedance, while quantile takes that of
            // non-exceedance, hence 1 - p.
            const double zp = row_of(Distribution::nor).quantile(normal, 1.0 - p);
            // For g = 1 and p = 0.01, zp is 2.326, the bracket is (2.326 - 0.167) / 6 + 1 = 1.360,
            // its cube 2.515, and the factor 2 * 1.515 = 3.03.
            const double wh = 2.0 / g * (std::pow((zp - g / 6.0) * g / 6.0 + 1.0, 3.0) - 1.0);
            EXPECT_NEAR(frequency_factor(g, p), wh, 0.03) << g << " " << p;
        }
    }
}

// --- the errors

struct ErrorCase {
    const char* what;
    Distribution distribution;
    Method method;
    std::vector<double> values;
    // A part of the expected message, not the whole, so the rest of the wording may change without
    // breaking the case.
    const char* message;
};

TEST(FitErrors, EachSaysWhy) {
    // Twelve years are well above the minimum of 6 that the Wakeby asks for below, so it is the
    // equal values that must be refused and not the length of the record.
    const std::vector<double> flat(12, 5.0);
    const ErrorCase cases[] = {
        {"too few years for three parameters",
         Distribution::gev,
         Method::lmom,
         {1, 2, 3},
         "needs at least 4 years, has 3"},
        {"too few for the Wakeby", Distribution::wak, Method::lmom, {1, 2, 3, 4, 5}, "needs at least 6 years"},
        {"all years equal", Distribution::nor, Method::lmom, flat, "all the years have the same value"},
        {"all years equal by moments", Distribution::lp3, Method::mom, flat, "same value"},
        {"a negative value in a log fit", Distribution::ln2, Method::mle, {3, 4, -1, 5, 6}, "negative value (-1)"},
        {"a negative value in lp3", Distribution::lp3, Method::mom, {3, 4, -1, 5, 6}, "negative value (-1)"},
        {"zeros leave too few", Distribution::lp3, Method::lmom, {0, 0, 0, 5, 6, 7}, "that are not zero, has 3"},
        {"kappa by moments", Distribution::kap, Method::mom, {1, 2, 3, 4, 5, 7}, "L-moments only"},
        {"Pareto by likelihood",
         Distribution::gpa,
         Method::mle,
         {1, 2, 3, 4, 5, 7},
         "not fitted by maximum likelihood"},
        {"not a number", Distribution::nor, Method::lmom, {1, std::nan(""), 3}, "not a finite number"},
    };
    for (const ErrorCase& c : cases) {
        const Fit f = fit(c.distribution, c.method, c.values, FitOptions{});
        EXPECT_FALSE(f.ok) << c.what;
        // Both halves matter: the fit has to fail, and for the reason named, since a sample this
        // short could be refused on other grounds.
        EXPECT_NE(f.message.find(c.message), std::string::npos) << c.what << ": " << f.message;
    }
}

TEST(FitErrors, LmomentsOutsideKappasRange) {
    Sample s;
    Parameters p;
    std::string message;
    // The row's fit_lmom is called directly, so the L-moments can be set by hand without finding a
    // sample that has them. Here the limit is (1 + 5 * 0.04) / 6 = 0.2, and t4 is 0.4.
    s.lmom = {3.0, 1.0, 0.2, 0.4, 0.0};  // above the generalized logistic's t4 = (1 + 5 t3^2) / 6
    EXPECT_FALSE(row_of(Distribution::kap).fit_lmom(s, p, message));
    EXPECT_NE(message.find("generalized logistic"), std::string::npos) << message;
    // The bound is (5 * 0.25 - 1) / 4 = 0.0625, and t4 is 0. The message is looked up by different
    // words than above because the same string is passed to both calls.
    s.lmom = {3.0, 1.0, 0.5, 0.0, 0.0};  // below the bound t4 >= (5 t3^2 - 1) / 4
    EXPECT_FALSE(row_of(Distribution::kap).fit_lmom(s, p, message));
    EXPECT_NE(message.find("any distribution"), std::string::npos) << message;
}

TEST(FitErrors, LmomentsOutsideWakebysRange) {
    Sample s;
    Parameters p;
    std::string message;
    // The t3 and t4 are ordinary; it is t5 that is impossible, as L-moment ratios are below 1 in
    // absolute value for every distribution.
    s.lmom = {3.0, 1.0, 0.2, 0.1, 1.2};
    EXPECT_FALSE(row_of(Distribution::wak).fit_lmom(s, p, message));
    EXPECT_NE(message.find("Wakeby"), std::string::npos) << message;
    // Within range but with no Wakeby: the generalized Pareto, said so.
    s.lmom = {3.0, 1.0, 0.27388535, 0.02335456, -0.04246285};
    // Here the fit succeeds and still leaves a message, so a message that is not empty does not
    // mean failure. Callers must go by the returned value.
    EXPECT_TRUE(row_of(Distribution::wak).fit_lmom(s, p, message));
    EXPECT_NE(message.find("generalized Pareto"), std::string::npos) << message;
}

TEST(FitErrors, ALikelihoodThatDoesNotConvergeSaysSo) {
    FitOptions few;
    // Too few evaluations for a search over three parameters, which forces the failure on data
    // that is otherwise usable.
    few.max_evaluations = 5;
    const Fit f = fit(Distribution::gev, Method::mle, sample_data(), few);
    EXPECT_FALSE(f.ok);
    EXPECT_NE(f.message.find("did not converge (5 evaluations)"), std::string::npos) << f.message;
    // Pearson III's skew (and log-Pearson III's) of the sample passes 2, where the density at the
    // lower bound is infinite: the likelihood grows as the bound nears the
    // least value, and has no maximum.
    const Fit unbounded = fit(Distribution::pe3, Method::mle, sample_data(), FitOptions{});
    // A Pearson III with skew g is a gamma with shape 4 / g^2. Past g = 2 the shape is below 1,
    // and the density rises without limit at the bound.
    EXPECT_FALSE(unbounded.ok);
    EXPECT_NE(unbounded.message.find("did not converge to a maximum"), std::string::npos) << unbounded.message;
}

// --- maximum likelihood, moments and Bulletin 17B

// 60 values from a Gumbel: a sample whose likelihood has a maximum for every
// distribution (the 11 values have none for pe3, lp3, glo and wei: their
// skew takes the density at a bound to infinity).
std::vector<double> gumbel_sample() {
    Parameters p;
    p.value = {100.0, 30.0};
    // The fixed seed makes each call return the same 60 values, so the tests that use them do not
    // vary between runs.
    Uniforms u = seeded_uniforms(3);
    std::vector<double> values;
    // Drawn by inversion: a uniform put through the quantile function follows the distribution.
    for (int k = 0; k < 60; ++k) values.push_back(row_of(Distribution::gum).quantile(p, next_uniform(u)));
    return values;
}

TEST(MaximumLikelihood, NoWorseThanItsLmomentStartAndCloseForTheNormal) {
    const std::vector<double> data = gumbel_sample();
    for (const Distribution d : {Distribution::nor,
                                 Distribution::ln2,
                                 Distribution::ln3,
                                 Distribution::gam,
                                 Distribution::pe3,
                                 Distribution::lp3,
                                 Distribution::gum,
                                 Distribution::gev,
                                 Distribution::glo,
                                 Distribution::wei}) {
        const Fit start = fit(d, Method::lmom, data, FitOptions{});
        const Fit best = fit(d, Method::mle, data, FitOptions{});
        ASSERT_TRUE(best.ok) << row_of(d).name << ": " << best.message;
        double at_start = 0.0;
        for (const double x : data) at_start += row_of(d).log_pdf(start.parameters, x);
        // A value outside the support of the L-moment fit has density zero there, and the sum of
        // logs is then not finite. Such a start gives nothing to compare with, so the check is
        // passed over.
        if (std::isfinite(at_start)) {
            // The L-moment fit is a point of the same parameter space, so a maximum cannot lie
            // below it. The 1e-9 allows for rounding.
            EXPECT_GE(best.log_likelihood, at_start - 1e-9) << row_of(d).name;
        }
        // Parameters before first_free are held fixed and do not count in the AIC: with three
        // parameters and first_free 1 the penalty would be 2 * 2 = 4.
        EXPECT_NEAR(
            best.aic, 2.0 * (row_of(d).parameter_count - row_of(d).first_free) - 2.0 * best.log_likelihood, 1e-9);
    }
    // The normal's maximum is in closed form: the mean and the sd with n.
    const Fit normal = fit(Distribution::nor, Method::mle, data, FitOptions{});
    const Moments m = sample_moments(data);
    const double n = static_cast<double>(data.size());
    EXPECT_NEAR(normal.parameters.value[0], m.mean, 1e-7 * m.mean);
    // sample_moments divides by n - 1 and the likelihood's sd by n. With 60 values the factor
    // between them is sqrt(59 / 60) = 0.9916.
    EXPECT_NEAR(normal.parameters.value[1], m.sd * std::sqrt((n - 1) / n), 1e-7 * m.mean);
    // The standard error of a normal's mean is sigma / sqrt(n), with the fitted sigma.
    EXPECT_NEAR(normal.standard_errors[0], normal.parameters.value[1] / std::sqrt(n), 1e-4 * m.sd);
}

TEST(Moments, ThreeParameterFitsGiveBackTheSampleMoments) {
    const std::vector<double> data = sample_data();
    const Moments m = sample_moments(data);
    for (const Distribution d : {Distribution::ln3,
                                 Distribution::gev,
                                 Distribution::glo,
                                 Distribution::gpa,
                                 Distribution::wei,
                                 Distribution::pe3}) {
        const Fit f = fit(d, Method::mom, data, FitOptions{});
        ASSERT_TRUE(f.ok) << row_of(d).name << ": " << f.message;
        // The moments of the fit, from a fine grid of its quantiles.
        double s1 = 0.0, s2 = 0.0, s3 = 0.0;
        // The mean of a distribution is the integral of its quantile function over 0 to 1, here a
        // midpoint sum. The midpoints run from 2.5e-6 to 1 - 2.5e-6 and so never ask for the
        // quantile at 0 or 1, which may be infinite.
        const int grid = 200000;
        for (int k = 0; k < grid; ++k) {
            s1 += fitted_quantile(f, (k + 0.5) / grid);
        }
        const double mean = s1 / grid;
        // A second pass, because the central moments need the finished mean.
        for (int k = 0; k < grid; ++k) {
            const double y = fitted_quantile(f, (k + 0.5) / grid) - mean;
            s2 += y * y;
            s3 += y * y * y;
        }
        EXPECT_NEAR(mean, m.mean, 1e-3) << row_of(d).name;
        EXPECT_NEAR(std::sqrt(s2 / grid), m.sd, 1e-2) << row_of(d).name;
        // The tolerances widen from mean to sd to skew: the higher the power, the more of the
        // moment lies in the far tails, where the grid is coarsest.
        EXPECT_NEAR(s3 / grid / std::pow(s2 / grid, 1.5), m.skew, 0.05) << row_of(d).name;
    }
}

TEST(Bulletin17B, TheStationSkewsMeanSquareError) {
    // 10^(A - B log10(N / 10)): at N = 10 it is 10^A.
    EXPECT_NEAR(station_skew_mse(0.5, 10), std::pow(10.0, -0.33 + 0.08 * 0.5), 1e-12);
    // With the skew at 1.2, A takes its steeper form while B still depends on the skew. At N = 100
    // the log is 1 and B is subtracted whole: -0.16 - 0.628 = -0.788.
    EXPECT_NEAR(station_skew_mse(1.2, 100), std::pow(10.0, -0.52 + 0.30 * 1.2 - (0.94 - 0.26 * 1.2)), 1e-12);
    // The skew enters by its absolute value, 0.30 * 2 = 0.6, and at this size B is the constant
    // 0.55.
    EXPECT_NEAR(station_skew_mse(-2.0, 40), std::pow(10.0, -0.52 + 0.6 - 0.55 * std::log10(4.0)), 1e-12);
}

TEST(Bulletin17B, GrubbsBeckCriticalValuesOfTheTable) {
    // 17B's table of K_N at 10 %, to the 3 decimals printed (the
    // approximation agrees within 0.005).
    const std::pair<int, double> table[] = {{10, 2.036}, {20, 2.385}, {50, 2.768}, {100, 3.017}};
    for (const auto& [n, k] : table) EXPECT_NEAR(grubbs_beck_k(n), k, 5e-3) << n;
}

TEST(Bulletin17B, LowOutliersAndZerosAreLeftOutAndTheCurveAdjusted) {
    // Twenty years: one zero, one value far below the rest, and eighteen ordinary ones.
    std::vector<double> values = {0.0,  1.0,  820,  950,  1100, 1210, 1300, 1400, 1560, 1700,
                                  1800, 1990, 2100, 2400, 2700, 3100, 3500, 4200, 5100, 6400};
    const Fit f = fit(Distribution::lp3, Method::mom, values, FitOptions{});
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_EQ(f.b17b.zero_years, std::vector<int>{0});
    EXPECT_EQ(f.b17b.low_outliers, std::vector<int>{1});
    // The zero and the low outlier are both counted as left out: 18 of 20 years remain, 0.9.
    EXPECT_NEAR(f.b17b.kept_fraction, 18.0 / 20.0, 1e-12);
    EXPECT_TRUE(f.b17b.synthetic);
    // The threshold must fall in the gap between 1 and 820, so that the 1 is dropped and the 820
    // kept. The high one lies above the largest value, 6400.
    EXPECT_GT(f.b17b.low_threshold, 1.0);
    EXPECT_LT(f.b17b.low_threshold, 820.0);
    EXPECT_GT(f.b17b.high_threshold, 6400.0);
    // The synthetic curve passes through the conditional Q.50 and Q.01.
    std::vector<double> kept(values.begin() + 2, values.end());
    // Fitted to the eighteen kept years alone, this is the curve given that a year is neither zero
    // nor a low outlier.
    Fit conditional = fit(Distribution::lp3, Method::mom, kept, FitOptions{});
    // A flood is exceeded overall with 0.9 times its probability among the kept years. For 0.5
    // overall the conditional exceedance is 0.5 / 0.9 = 0.556, which is 0.444 as non-exceedance.
    const double q50 = fitted_quantile(conditional, 1.0 - 0.5 / 0.9);
    EXPECT_NEAR(fitted_quantile(f, 0.5), q50, 1e-6 * q50);
}

TEST(Bulletin17B, WeightedAndGivenSkews) {
    const std::vector<double> data = sample_data();
    FitOptions options;
    options.skew.choice = SkewChoice::weighted;
    options.skew.regional = -0.2;
    const Fit w = fit(Distribution::lp3, Method::mom, data, options);
    ASSERT_TRUE(w.ok) << w.message;
    const double g = w.b17b.station_skew;
    // The 11 is the number of values in the sample and has to follow it if the sample changes.
    const double mse = station_skew_mse(g, 11);
    // Each skew is multiplied by the mean square error of the other, so the one with the smaller
    // error weighs more. Here 0.302 stands in the place of the regional skew's error and mse is
    // the station's.
    EXPECT_NEAR(w.b17b.weighted_skew, (0.302 * g + mse * -0.2) / (0.302 + mse), 1e-12);
    // Exact equality: the third parameter must be the weighted skew itself, not a value computed a
    // second time.
    EXPECT_EQ(w.parameters.value[2], w.b17b.weighted_skew);
    // The regional skew is still set in the options, but the choice decides which is used: the
    // result must be 0.25 exactly. The Pearson III is tried here, so the choice is seen to hold
    // without the logs too.
    options.skew.choice = SkewChoice::given;
    options.skew.value = 0.25;
    EXPECT_EQ(fit(Distribution::pe3, Method::mom, data, options).parameters.value[2], 0.25);
}

TEST(Intervals, Bulletin17BLimitsApproximateTheNonCentralT) {
    // At skew 0 the limits are the normal's tolerance factors, exactly
    // t'(df = N - 1, delta = z_p sqrt(N)) / sqrt(N) at (1 + c) / 2.
    Fit f;
    // The fit is put together by hand to have the skew at exactly 0. With mean 0 and sd 1 the
    // limits are themselves the factors to compare.
    f.ok = true;
    f.distribution = Distribution::pe3;
    f.method = Method::mom;
    f.parameters.value = {0.0, 1.0, 0.0};
    for (const int n : {10, 25, 60}) {
        for (const double p : {0.5, 0.9, 0.99}) {
            const Interval i = b17b_limits(f, p, 0.9, n);
            const double root = std::sqrt(static_cast<double>(n));
            const double zp = boost::math::quantile(boost::math::normal(), p);
            const boost::math::non_central_t t(n - 1, zp * root);
            // A two-sided confidence of 0.9 puts the limits at 0.95 and 0.05 of the non-central t.
            // The tolerance grows with the quantile: 0.03 at p = 0.5, where zp is 0, and 0.07 at
            // 0.99, where it is 2.326.
            EXPECT_NEAR(i.upper, boost::math::quantile(t, 0.95) / root, 0.03 * std::max(1.0, zp)) << n << " " << p;
            EXPECT_NEAR(i.lower, boost::math::quantile(t, 0.05) / root, 0.03 * std::max(1.0, zp)) << n << " " << p;
        }
    }
}

TEST(Intervals, TheBootstrapIsReproducibleAndHoldsItsQuantile) {
    const std::vector<double> data = sample_data();
    const Fit f = fit(Distribution::gev, Method::lmom, data, FitOptions{});
    const std::vector<double> p = {0.1, 0.5, 0.99};
    const BootstrapResult a = bootstrap(f, 11, p, 0.9, 200, 42, FitOptions{});
    const BootstrapResult b = bootstrap(f, 11, p, 0.9, 200, 42, FitOptions{});
    const BootstrapResult c = bootstrap(f, 11, p, 0.9, 200, 43, FitOptions{});
    // A replicate whose fit fails is counted and not drawn again, so the two counts add up to the
    // number asked for.
    ASSERT_EQ(a.replicates + a.failed, 200);
    for (std::size_t k = 0; k < p.size(); ++k) {
        // The same seed must give the same bits, so there is no tolerance. The run with seed 43
        // shows that the seed is really used.
        EXPECT_EQ(a.intervals[k].lower, b.intervals[k].lower);
        EXPECT_EQ(a.intervals[k].upper, b.intervals[k].upper);
        EXPECT_NE(a.intervals[k].upper, c.intervals[k].upper);
        const double q = fitted_quantile(f, p[k]);
        EXPECT_LT(a.intervals[k].lower, q);
        EXPECT_GT(a.intervals[k].upper, q);
    }
}

// The draws' fast path against fitted_quantile, over the skews of every
// shape the table takes, both signs and zero years, and uniforms from the
// engine's smallest to its largest, through every decade of both tails.
TEST(Intervals, TheDrawingTableGivesTheQuantileItStandsFor) {
    struct Case {
        Distribution distribution;
        Parameters parameters;
    };
    std::vector<Case> cases;
    for (const double g :
         {-6.0, -3.0, -1.5, -0.8, -0.3, -0.05, -0.021, 0.021, 0.05, 0.1, 0.3, 0.6, 1.2, 1.84, 4.0, 6.0}) {
        // The pe3 parameters are mean, sd and skew, and those of lp3 are the same for the base 10
        // logs. Hence 3.0 and 0.15 describe values around 1000.
        cases.push_back({Distribution::pe3, {{1000.0, 300.0, g}}});
        cases.push_back({Distribution::lp3, {{3.0, 0.15, g}}});
        // The skew of a gamma is 2 / sqrt(shape), so the shape for a skew g is 4 / g^2: 0.25 for g
        // = 4. It has no negative skew, so those cases are skipped.
        if (g > 0.0) cases.push_back({Distribution::gam, {{4.0 / (g * g), 150.0}}});
    }
    for (const double kept : {1.0, 0.9}) {
        for (const Case& c : cases) {
            Fit f;
            f.ok = true;
            f.distribution = c.distribution;
            f.parameters = c.parameters;
            // At 0.9 a tenth of the probability belongs to zero years, which brings in references
            // of exactly 0.
            f.kept_fraction = kept;
            const DrawingTable table = drawing_table(f);
            // Each case has to get a table whenever fast paths are built in. Otherwise
            // drawn_quantile could fall back and the comparison below would show nothing.
            ASSERT_EQ(table.used, fast_paths_enabled);
            // Relative to the value, or to sigma where the value nears 0.
            const double scale = c.distribution == Distribution::pe3 ? c.parameters.value[1] : 0.0;
            double worst = 0.0;
            for (int e = -54; e <= 54; ++e) {
                for (int j = 0; j < 100; ++j) {
                    const double m = 1.0 + j / 100.0;
                    // A negative e gives m * 2^(e - 1), so -1 covers 0.25 to just under 0.5 and
                    // each step down halves it. A positive e mirrors this below 1, and e = 0 lays
                    // 100 even points over the middle.
                    const double u = e < 0    ? std::ldexp(m, e - 1)
                                     : e == 0 ? (j + 0.5) / 100.0
                                              : 1.0 - std::ldexp(m, -e - 1);
                    // Close to 1 the subtraction rounds to 1 itself: at e = 54 the step is under
                    // half the spacing of doubles there. Such points are no valid uniforms.
                    if (!(u > 0.0 && u < 1.0)) continue;
                    const double reference = fitted_quantile(f, u);
                    const double drawn = drawn_quantile(f, table, u);
                    // For lp3 and gam the scale is 0, so a zero reference met by a zero gives 0 /
                    // 0, a NaN. std::max returns its first argument when the comparison is false,
                    // so worst must stay first or the NaN would replace it.
                    worst = std::max(worst, std::fabs(drawn - reference) / (std::fabs(reference) + scale));
                    if (reference == 0.0) {
                        // The ratio above says nothing about zero against zero, so the zero years
                        // are held to an exact 0 here.
                        EXPECT_EQ(drawn, 0.0);
                    }
                }
            }
            EXPECT_LT(worst, 5e-12) << row_of(c.distribution).name << " skew " << c.parameters.value[2] << " shape "
                                    << c.parameters.value[0];
        }
    }
}

// The bootstrap draws its values in ascending order; the samples, and so the
// intervals, are those of drawing them in the engine's order.
TEST(Intervals, TheBootstrapIsThatOfTheEnginesOrder) {
    const std::vector<double> data = sample_data();
    const std::vector<double> p = {0.01, 0.5, 0.99};
    for (const Distribution d : {Distribution::gev, Distribution::wak, Distribution::ln3}) {
        const Fit f = fit(d, Method::lmom, data, FitOptions{});
        ASSERT_TRUE(f.ok) << f.message;
        std::vector<std::vector<double>> q(p.size());
        // The same seed as in the bootstrap call below. The generator runs on through all the
        // replicates; seeding it again for each would repeat one sample.
        Uniforms u = seeded_uniforms(7);
        for (int r = 0; r < 100; ++r) {
            std::vector<double> values;
            for (std::size_t k = 0; k < data.size(); ++k) values.push_back(fitted_quantile(f, next_uniform(u)));
            const Fit again = fit(d, Method::lmom, values, FitOptions{});
            // The failed replicate's uniforms are already used up at this point, so the replicates
            // after it still start at the right place in the sequence.
            if (!again.ok) continue;
            for (std::size_t j = 0; j < p.size(); ++j) q[j].push_back(fitted_quantile(again, p[j]));
        }
        const BootstrapResult b = bootstrap(f, static_cast<int>(data.size()), p, 0.5, 100, 7, FitOptions{});
        for (std::size_t j = 0; j < p.size(); ++j) {
            std::sort(q[j].begin(), q[j].end());
            // The confidence 0.5 leaves a quarter on either side. With 100 kept replicates the
            // position is 0.25 * 99 = 24.75, three quarters of the way from the value at 24 to the
            // one at 25. At least two replicates are needed for below + 1 to exist.
            const double at = 0.25 * static_cast<double>(q[j].size() - 1);
            const auto below = static_cast<std::size_t>(at);
            const double lower = q[j][below] + (at - static_cast<double>(below)) * (q[j][below + 1] - q[j][below]);
            // Compared without tolerance, so even a change in the order of the arithmetic that
            // moves the last bit shows up here.
            EXPECT_EQ(b.intervals[j].lower, lower) << row_of(d).name << " at " << p[j];
        }
    }
}

TEST(Intervals, TheUniformsAreTheEnginesBitsOnEveryLibrary) {
    // mt19937_64's 10000th output is fixed by the standard.
    Uniforms u = seeded_uniforms(5489);
    // The first 9999 draws are discarded; this relies on next_uniform using exactly one output of
    // the engine per call.
    for (int k = 0; k < 9999; ++k) next_uniform(u);
    // The top 53 bits, what a double holds, plus a half, over 2^53. The half keeps an output of
    // zero above 0, at 2^-54. The standard does not fix how its own real distributions compute
    // their values, hence the explicit formula.
    EXPECT_EQ(next_uniform(u), (static_cast<double>(9981545732273789042ULL >> 11U) + 0.5) * 0x1p-53);
}

// --- judging

TEST(Judging, ADistributionFitsItsOwnQuantilesBest) {
    // Quantiles of a Gumbel at the plotting positions: the Gumbel's PPCC is
    // 1 and its L-moment point is where the sample's is.
    Parameters p;
    p.value = {10.0, 3.0};
    std::vector<double> values;
    // The plotting position (i - a) / (n + 1 - 2a) with a = 0.44 and n = 60 has the divisor 60.12.
    // The first point is at 0.56 / 60.12 = 0.0093. The same 0.44 must be given to judge below, or
    // the PPCC would fall short of 1.
    for (int i = 1; i <= 60; ++i) values.push_back(row_of(Distribution::gum).quantile(p, (i - 0.44) / 60.12));
    const Fit gumbel = fit(Distribution::gum, Method::lmom, values, FitOptions{});
    const Fit normal = fit(Distribution::nor, Method::lmom, values, FitOptions{});
    const Judgement jg = judge(gumbel, values, 0.44);
    const Judgement jn = judge(normal, values, 0.44);
    EXPECT_GT(jg.ppcc, 0.9999);
    EXPECT_GT(jg.ppcc, jn.ppcc);
    EXPECT_LT(jg.anderson_darling, jn.anderson_darling);
    EXPECT_LT(jg.lmoment_distance, 0.01);
    // The normal's t3 is 0 and the Gumbel's about 0.17, which alone puts the normal more than 0.1
    // away.
    EXPECT_GT(jn.lmoment_distance, 0.1);
    // recommend returns a position in the list, and the fits and judgements must be passed in the
    // same order.
    EXPECT_EQ(recommend({gumbel, normal}, {jg, jn}), 0);
}

TEST(Judging, ThreeParameterCurvesAreMetAtTheSampleT3) {
    const std::vector<double> data = sample_data();
    const auto tau = rows(section("lmoments-sample.txt", "expected theoretical"));
    const Judgement j = judge(fit(Distribution::glo, Method::lmom, data, FitOptions{}), data, 0.0);
    const Sample s = make_sample(data);
    // The L-moment fit has the sample's t3, so the theoretical t4 printed for it is the height of
    // the glo curve at that t3. The difference is therefore measured straight up or down.
    EXPECT_NEAR(j.t4_difference, std::fabs(s.lmom.t4 - tau.at("glo")[3]), 1e-6);
    // The distance is the shortest to the curve, so the vertical one can only be equal or longer.
    EXPECT_LE(j.lmoment_distance, j.t4_difference);
    // Against a straight line of slope s the shortest distance is the vertical one over sqrt(1 +
    // s^2), which for slopes up to 1 is at least 1 / sqrt(2) of it. The 0.9 leaves room for the
    // bend of the curve.
    EXPECT_GT(j.lmoment_distance, 0.9 * j.t4_difference / std::sqrt(2.0));
}

TEST(Curve, PointsRiseWithTheirBand) {
    const std::vector<double> data = sample_data();
    const Fit f = fit(Distribution::gum, Method::lmom, data, FitOptions{});
    const auto curve = fitted_curve(f, 11, 21, 0.9, 100, 7, FitOptions{});
    // Fatal, since front() and back() below need points to be there.
    ASSERT_EQ(curve.size(), 21U);
    EXPECT_NEAR(curve.front().non_exceedance, 0.005, 1e-12);
    EXPECT_NEAR(curve.back().non_exceedance, 0.995, 1e-12);
    for (std::size_t k = 1; k < curve.size(); ++k) EXPECT_GT(curve[k].value, curve[k - 1].value);
    for (const CurvePoint& point : curve) {
        // Strict on both sides: a band that collapsed onto the curve would fail, as would one
        // shifted to one side of it.
        EXPECT_LT(point.lower, point.value);
        EXPECT_GT(point.upper, point.value);
    }
}

}  // namespace
}  // namespace kolv::frequency
