// A laid-out chart as SVG 1.1: one group per role, styled from a table, so
// that each kind of mark and text is one element a reader or a test finds
// by its class.
#include <iterator>

#include "report/chart.h"
#include "report/markup.h"

namespace kolv::report {
namespace {

// Colours of Okabe and Ito's palette, told apart with red-green colour
// blindness; their greys differ too (blue 87, orange 162, black 0 of 255),
// and each kind of mark has its own shape or dash as well.
struct RoleStyle {
    Role role;
    const char* name;  // the class
    // Whole name="value" pairs, already quoted, for the start tag of the role's group; empty where
    // the class alone is enough.
    const char* attributes;
};

// style_of finds a row by its role, so the order of rows does not matter except for the first,
// which it falls back on. The attributes stand on the group and the elements inside inherit them.
constexpr RoleStyle role_styles[] = {
    {Role::background, "background", "fill=\"#ffffff\""},
    {Role::frame, "frame", "fill=\"none\" stroke=\"#000000\" stroke-width=\"1\""},
    {Role::grid, "grid", "stroke=\"#dddddd\" stroke-width=\"0.75\""},
    {Role::tick, "tick", "stroke=\"#000000\" stroke-width=\"1\""},
    {Role::guide, "guide", "stroke=\"#d55e00\" stroke-width=\"1.25\" stroke-dasharray=\"5 3\""},
    {Role::record_line, "record-line", "fill=\"none\" stroke=\"#0072b2\" stroke-width=\"1.5\""},
    {Role::record_mark, "record-mark", "fill=\"#0072b2\" stroke=\"#ffffff\" stroke-width=\"0.75\""},
    {Role::off_scale_mark, "off-scale-mark", "fill=\"#000000\""},
    {Role::level_mark, "level-mark", "fill=\"#e69f00\" stroke=\"#000000\" stroke-width=\"1\""},
    {Role::curve_line, "curve-line", "fill=\"none\" stroke=\"#000000\" stroke-width=\"1.75\""},
    {Role::curve_band, "curve-band", "fill=\"#56b4e9\" fill-opacity=\"0.35\" stroke=\"none\""},
    {Role::title, "title", "font-weight=\"bold\""},
    {Role::subtitle, "subtitle", ""},
    {Role::axis_title, "axis-title", ""},
    {Role::value_label, "value-label", ""},
    {Role::probability_label, "probability-label", ""},
    {Role::period_label, "period-label", ""},
    {Role::legend_text, "legend-text", ""},
    {Role::table_head, "table-head", "font-weight=\"bold\""},
    {Role::table_text, "table-text", ""},
    // A white halo keeps a label legible over the grid and the record's line.
    {Role::label, "label", "stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\""},
    {Role::caption, "caption", ""},
    {Role::category_label, "category-label", ""},
};

// Several lines of one role: Okabe and Ito's colours in turn, each with a
// dash of its own too, so that twelve lines differ in greyscale as well.
constexpr const char* series_colours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9"};
// Colours and dashes turn independently, six against four, so a pair comes back only after twelve
// series: series 6 has the colour of series 0 but the dash "2 2", and series 12 looks like series
// 0 again.
constexpr const char* series_dashes[] = {"none", "7 3", "2 2", "9 3 2 3"};

// Call it between start and finish of the element. What it writes there overrides the stroke
// inherited from the group. A negative series means the element is none of several and keeps the
// group's look; the test must come before the cast, which would turn -1 into a huge index.
void series_attributes(Markup& svg, std::int32_t series) {
    if (series < 0) return;
    const auto k = static_cast<std::size_t>(series);
    attribute(svg, "stroke", series_colours[k % std::size(series_colours)]);
    attribute(svg, "stroke-dasharray", series_dashes[k % std::size(series_dashes)]);
}

// A role without a row gets the background row, so the reference is valid for whatever role is
// passed, but a new role left out of the table would be drawn white under the wrong class.
const RoleStyle& style_of(Role role) {
    for (const RoleStyle& style : role_styles)
        if (style.role == role) return style;
    return role_styles[0];
}

// Leaves the group open: write_role puts the elements inside and finishes it.
void start_group(Markup& svg, Role role) {
    const RoleStyle& style = style_of(role);
    start(svg, "g");
    attribute(svg, "class", style.name);
    attributes(svg, style.attributes);
    raw(svg, "\n");
}

void write_line(Markup& svg, const SceneLine& line) {
    start(svg, "line");
    attribute(svg, "x1", line.x1);
    attribute(svg, "y1", line.y1);
    attribute(svg, "x2", line.x2);
    attribute(svg, "y2", line.y2);
    series_attributes(svg, line.series);
    finish(svg);
    svg.out.push_back('\n');
}

// Writes "x,y", the form that both path data and a points attribute accept.
void append_point(double x, double y, std::string& out) {
    append_number(x, out);
    out.push_back(',');
    append_number(y, out);
}

// Corners are offsets from the mark's centre, and y grows downwards in SVG, so -r is the top. A
// diamond at (100, 50) has its corners at (100, 45.5), (104.5, 50), (100, 54.5) and (95.5, 50);
// the final Z joins the last to the first.
std::string shape_path(const SceneMark& mark) {
    constexpr double r = 4.5;
    struct Corner {
        double dx;
        double dy;
    };
    constexpr Corner diamond[] = {{0, -r}, {r, 0}, {0, r}, {-r, 0}};
    constexpr Corner up[] = {{0, -r}, {r, r * 0.8}, {-r, r * 0.8}};
    constexpr Corner down[] = {{0, r}, {r, -r * 0.8}, {-r, -r * 0.8}};
    constexpr Corner square[] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
    // The diamond stands for whatever shape is not matched below. The pointer and the count must
    // change together, as the triangles have three corners and the others four.
    const Corner* corners = diamond;
    std::size_t count = std::size(diamond);
    if (mark.shape == Shape::triangle_up) corners = up, count = std::size(up);
    if (mark.shape == Shape::triangle_down) corners = down, count = std::size(down);
    if (mark.shape == Shape::square) corners = square, count = std::size(square);
    std::string d;
    for (std::size_t k = 0; k < count; ++k) {
        d.append(k == 0 ? "M" : " L");
        append_point(mark.x + corners[k].dx, mark.y + corners[k].dy, d);
    }
    return d.append(" Z");
}

void write_mark(Markup& svg, const SceneMark& mark) {
    if (mark.shape == Shape::circle) {
        start(svg, "circle");
        attribute(svg, "cx", mark.x);
        attribute(svg, "cy", mark.y);
        attribute(svg, "r", 3.5);
    } else {
        start(svg, "path");
        attribute(svg, "d", shape_path(mark));
    }
    // A title child is what browsers show when the pointer rests on the mark. It comes after the
    // attributes because a child ends the start tag.
    if (!mark.tooltip.empty()) element(svg, "title", mark.tooltip);
    finish(svg);
    svg.out.push_back('\n');
}

// The points are gathered first because they form one attribute value. A polygon joins its last
// point to its first by itself, so a closed path need not repeat the first; a polyline stays open.
void write_path(Markup& svg, const ScenePath& path) {
    std::string points;
    for (const ScenePoint& point : path.points) {
        if (!points.empty()) points.push_back(' ');
        append_point(point.x, point.y, points);
    }
    start(svg, path.closed ? "polygon" : "polyline");
    attribute(svg, "points", points);
    series_attributes(svg, path.series);
    finish(svg);
    svg.out.push_back('\n');
}

void write_text_element(Markup& svg, const SceneText& label) {
    start(svg, "text");
    attribute(svg, "x", label.x);
    attribute(svg, "y", label.y);
    attribute(svg, "font-size", label.size);
    // SVG anchors text at its start by default, so that case needs no attribute.
    if (label.anchor != Anchor::start) attribute(svg, "text-anchor", label.anchor == Anchor::middle ? "middle" : "end");
    if (label.vertical) {
        // The turn is about the label's own x and y, so the anchor stays in place and the text
        // reads upwards. Without the centre, SVG would turn the label about the origin and carry
        // it away from its position.
        std::string turn = "rotate(-90 ";
        append_number(label.x, turn);
        turn.push_back(' ');
        append_number(label.y, turn);
        attribute(svg, "transform", turn.append(")"));
    }
    text(svg, label.text);
    finish(svg);
    svg.out.push_back('\n');
}

// Everything of one role, in one group.
void write_role(Markup& svg, const Scene& scene, Role role) {
    // Looks through the whole scene first, so that a role with nothing to draw leaves no empty
    // group.
    bool any = false;
    for (const ScenePath& path : scene.paths) any = any || path.role == role;
    for (const SceneLine& line : scene.lines) any = any || line.role == role;
    for (const SceneMark& mark : scene.marks) any = any || mark.role == role;
    for (const SceneText& text : scene.texts) any = any || text.role == role;
    if (!any) return;
    start_group(svg, role);
    // Within a role, paths lie lowest, then lines, marks and texts, since SVG paints later
    // elements over earlier ones.
    for (const ScenePath& path : scene.paths)
        if (path.role == role) write_path(svg, path);
    for (const SceneLine& line : scene.lines)
        if (line.role == role) write_line(svg, line);
    for (const SceneMark& mark : scene.marks)
        if (mark.role == role) write_mark(svg, mark);
    for (const SceneText& text : scene.texts)
        if (text.role == role) write_text_element(svg, text);
    finish(svg);
    svg.out.push_back('\n');
}

// Back to front.
constexpr Role drawing_order[] = {Role::grid,        Role::curve_band,        Role::tick,
                                  Role::guide,       Role::record_line,       Role::curve_line,
                                  Role::record_mark, Role::off_scale_mark,    Role::level_mark,
                                  Role::title,       Role::subtitle,          Role::axis_title,
                                  Role::value_label, Role::probability_label, Role::period_label,
                                  Role::legend_text, Role::table_head,        Role::table_text,
                                  Role::label,       Role::caption,           Role::category_label};

}  // namespace

// Appends one complete svg element without an XML declaration, which write_svg adds for a file of
// its own. Markup writes to the same string as out, so text pushed to either lands in order.
void write_scene_svg(const Scene& scene, std::string& out) {
    Markup svg{out, {}, false};
    start(svg, "svg");
    attribute(svg, "xmlns", "http://www.w3.org/2000/svg");
    attribute(svg, "version", "1.1");
    attribute(svg, "width", scene.width);
    attribute(svg, "height", scene.height);
    // The view box equals the width and height, so scene coordinates are used unchanged, and a
    // viewer that resizes the drawing scales everything together.
    std::string view_box = "0 0 ";
    append_number(scene.width, view_box);
    view_box.push_back(' ');
    append_number(scene.height, view_box);
    attribute(svg, "viewBox", view_box);
    attribute(svg, "font-family", "DejaVu Sans, Verdana, Arial, sans-serif");
    attribute(svg, "font-size", smallest_text);
    raw(svg, "\n");
    element(svg, "title", scene.title);
    raw(svg, "\n");
    element(svg, "desc", scene.description);
    raw(svg, "\n");
    // Comes before every group, so that it lies beneath them all; it takes its class and fill
    // here, not from role_styles.
    start(svg, "rect");
    attribute(svg, "class", "background");
    attribute(svg, "width", scene.width);
    attribute(svg, "height", scene.height);
    attribute(svg, "fill", "#ffffff");
    finish(svg);
    raw(svg, "\n");
    // A role missing from drawing_order is not drawn by this loop. Background and frame are absent
    // from it because each is a single rectangle written directly.
    for (const Role role : drawing_order) {
        write_role(svg, scene, role);
        // The test is on the role, not on whether a band was drawn, so a chart without a band
        // still gets its frame. The frame has no fill, which leaves the grid and the band visible
        // through it.
        if (role != Role::curve_band) continue;
        // The frame over the band, under the marks.
        start(svg, "rect");
        attribute(svg, "class", "frame");
        attribute(svg, "x", scene.plot.left);
        attribute(svg, "y", scene.plot.top);
        attribute(svg, "width", scene.plot.right - scene.plot.left);
        attribute(svg, "height", scene.plot.bottom - scene.plot.top);
        attribute(svg, "fill", "none");
        attribute(svg, "stroke", "#000000");
        finish(svg);
        raw(svg, "\n");
    }
    finish(svg);
    out.push_back('\n');
}

// The XML declaration must be the first thing in a document, so out should be empty when this is
// called.
void write_svg(const FileReport& report, const Options& options, std::string& out) {
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    write_scene_svg(lay_out(chart_from_report(report, options)), out);
}

}  // namespace kolv::report
