/*
 * Draws the bunny from ellipses and small character patterns, without a source image. A table
 * lists each sequence as a run of poses; drawCompanionArt gives each pose a 32-pixel cell, paints
 * it back to front, measures the pixels that were touched and records that box in the JSON. Names
 * such as "idle_0" tie a sequence's frames to their regions, so sheet and atlas must come from the
 * same table. writeCompanionArt encodes both in memory before the disk is touched.
 */
#include "widgets/companion/companion_art.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrin::widgets::companion {

namespace {

// Cells run left to right, then down. The coordinates in drawPose are tuned to a 32-pixel square:
// changing this number alone moves the cells and the clipping but not the drawing.
constexpr int kFrame = 32;   // the frame square, sheet pixels
constexpr int kColumns = 16; // cells per sheet row

// Light on purpose: the coat multiplies every pixel, and white takes the
// coat's own colour.
constexpr QRgb kFur = 0xFFFFFFFF;
constexpr QRgb kShade = 0xFFE4DED8;
constexpr QRgb kOutline = 0xFF4A3C32;
constexpr QRgb kInk = 0xFF2B2219;
constexpr QRgb kPink = 0xFFF4B4BE;

enum class Ears { up, droop, tilt, perk };
enum class Eyes { open, wide, closed, happy, flat };
// Left and right are the sheet's own: left is the smaller x.
enum class Arms { down, up, out, wave, leftUp, rightUp };
enum class Feet { stand, stepA, stepB, tucked, wide };
enum class Mouth { none, smile, open };
enum class Mark { none, zz, note, question, spark };

// The defaults are the plain standing bunny, so a pose states just what differs. lift raises the
// whole figure; lean moves head, ears and face while body, arms and feet stay put; the mark
// follows neither.
struct Pose {
    int lift = 0; // pixels off the ground
    int lean = 0; // head and ears to the side
    Ears ears = Ears::up;
    Eyes eyes = Eyes::open;
    Arms arms = Arms::down;
    Feet feet = Feet::stand;
    Mouth mouth = Mouth::none;
    Mark mark = Mark::none;
    int squat = 0; // body lower and wider
};

// The table in sequences() fills these fields by position, so their order matters. The name is
// both the atlas key and the prefix of the region names, so it must be unique: a second sequence
// of that name would overwrite the first one's entries.
struct Sequence {
    const char* name;
    int fps;
    bool loop;
    std::vector<Pose> poses;
};

// A window on one frame square: callers draw in 0 to 31 and the cell adds its corner. It holds a
// reference, so the sheet must outlive it.
class Cell {
public:
    Cell(QImage& sheet, int left, int top) : m_sheet(sheet), m_left(left), m_top(top) {}

    // Drops what falls outside the square; otherwise a tall pose would spill into a neighbouring
    // cell and spoil that cell's measured box. In the highest jump frame the ear tips pass row 0
    // and are cut there.
    void set(int x, int y, QRgb colour)
    {
        if (x >= 0 && y >= 0 && x < kFrame && y < kFrame)
            m_sheet.setPixel(m_left + x, m_top + y, colour);
    }
    // A filled ellipse, rotated by `angle` radians about its centre.
    void ellipse(double cx, double cy, double rx, double ry, QRgb colour, double angle = 0)
    {
        // Each pixel is tested at its centre, hence the 0.5, after turning its offset back by the
        // angle. As y grows downwards, a positive angle tips the top of the shape to the right.
        // The edge is hard, with no blended pixels.
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        for (int y = 0; y < kFrame; ++y) {
            for (int x = 0; x < kFrame; ++x) {
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                const double u = (dx * c + dy * s) / rx;
                const double v = (-dx * s + dy * c) / ry;
                if (u * u + v * v <= 1)
                    set(x, y, colour);
            }
        }
    }
    // The shape in the outline colour one pixel larger, then in its own.
    void outlined(double cx, double cy, double rx, double ry, QRgb colour, double angle = 0)
    {
        ellipse(cx, cy, rx + 1, ry + 1, kOutline, angle);
        ellipse(cx, cy, rx, ry, colour, angle);
    }
    // Stamps a pattern with its top left corner at x, y. '#' sets a pixel, and another character
    // leaves what lies below showing. Rows may differ in length.
    void pixels(int x, int y, std::initializer_list<const char*> rows, QRgb colour)
    {
        int dy = 0;
        for (const char* row : rows) {
            for (int dx = 0; row[dx]; ++dx)
                if (row[dx] == '#')
                    set(x + dx, y + dy, colour);
            ++dy;
        }
    }

private:
    QImage& m_sheet;
    int m_left;
    int m_top;
};

struct Ear {
    double cx, cy, angle;
};

// Places the ears from the head, so they follow lift, lean and squat. For the standing pose the
// upright ears centre on 12.8, 8 and 19.2, 8. droop swings both outwards by about 60 degrees; tilt
// lets just the right one fall.
std::pair<Ear, Ear> earsFor(const Pose& p, double headX, double headY)
{
    const double top = headY - 8.5;
    switch (p.ears) {
    case Ears::up: return {{headX - 3.2, top, -0.12}, {headX + 3.2, top, 0.12}};
    case Ears::perk: return {{headX - 2.6, top - 1, -0.05}, {headX + 2.6, top - 1, 0.05}};
    case Ears::droop: return {{headX - 6, headY - 5.5, -1.05}, {headX + 6, headY - 5.5, 1.05}};
    case Ears::tilt: return {{headX - 3.2, top, -0.12}, {headX + 5.6, headY - 6.5, 0.9}};
    }
    return {{headX - 3.2, top, -0.12}, {headX + 3.2, top, 0.12}};
}

void drawArm(Cell& cell, double x, double y)
{
    cell.outlined(x, y, 1.7, 2.4, kFur);
}

// Later shapes overwrite earlier pixels, so the order of the steps is the layering: feet, ears,
// body, head, arms, face, mark.
void drawPose(Cell& cell, const Pose& p)
{
    // Figure heights derive from this line. Standing, it is 31.5, the centre of the last row, with
    // the body at 24.5 and the head at 16.5. Each step of squat lowers the body by 0.5 but the
    // head by 1.5, so at squat 2 they are at 25.5 and 19.5.
    const double ground = 31.5 - p.lift;
    const double bodyX = 16;
    const double bodyY = ground - 7 + p.squat * 0.5;
    const double headX = 16 + p.lean;
    const double headY = bodyY - 8 + p.squat;

    // Feet behind the body.
    double leftFoot = 12.5;
    double rightFoot = 19.5;
    double leftLift = 0;
    double rightLift = 0;
    // A step moves one foot 1.5 out and 1 up and the other 0.5 out: stepA gives 11 and 20, stepB
    // 12 and 21. tucked raises both on top of the pose's lift.
    switch (p.feet) {
    case Feet::stand: break;
    case Feet::stepA: leftFoot -= 1.5, leftLift = 1, rightFoot += 0.5; break;
    case Feet::stepB: rightFoot += 1.5, rightLift = 1, leftFoot -= 0.5; break;
    case Feet::tucked: leftFoot += 0.5, rightFoot -= 0.5, leftLift = rightLift = 1.5; break;
    case Feet::wide: leftFoot -= 1.5, rightFoot += 1.5; break;
    }
    cell.outlined(leftFoot, ground - 1.6 - leftLift, 2.8, 1.4, kFur);
    cell.outlined(rightFoot, ground - 1.6 - rightLift, 2.8, 1.4, kFur);

    // Ears, head and body as one outlined shape.
    const auto [left, right] = earsFor(p, headX, headY);
    // The outlines of ears, head and body go down before their fills. Drawn part by part with
    // outlined(), the head's rim would cut a dark line across the body; this way the rim runs
    // around the joined shape.
    for (const Ear& ear : {left, right})
        cell.ellipse(ear.cx, ear.cy, 2.8, 5.4, kOutline, ear.angle);
    cell.ellipse(headX, headY, 8, 6.4, kOutline);
    cell.ellipse(bodyX, bodyY, 7.4 + p.squat * 0.5, 6.4 - p.squat * 0.5, kOutline);
    for (const Ear& ear : {left, right}) {
        cell.ellipse(ear.cx, ear.cy, 1.8, 4.4, kFur, ear.angle);
        cell.ellipse(ear.cx, ear.cy + 0.6, 0.7, 3, kPink, ear.angle);
    }
    cell.ellipse(bodyX, bodyY, 6.4 + p.squat * 0.5, 5.4 - p.squat * 0.5, kFur);
    cell.ellipse(bodyX, bodyY + 2.2, 4.6, 2.6, kShade);
    cell.ellipse(headX, headY, 7, 5.4, kFur);

    // Arms over the body.
    const double shoulder = bodyY - 2;
    // Arms hang from the body, so leaning leaves them alone. Standing, the shoulder is at 22.5:
    // lowered arms centre on y 25, raised ones on y 20.
    switch (p.arms) {
    case Arms::down: drawArm(cell, bodyX - 5, shoulder + 2.5), drawArm(cell, bodyX + 5, shoulder + 2.5); break;
    case Arms::up: drawArm(cell, bodyX - 6.5, shoulder - 2.5), drawArm(cell, bodyX + 6.5, shoulder - 2.5); break;
    case Arms::out: drawArm(cell, bodyX - 7.5, shoulder + 0.5), drawArm(cell, bodyX + 7.5, shoulder + 0.5); break;
    case Arms::wave: drawArm(cell, bodyX - 5, shoulder + 2.5), drawArm(cell, bodyX + 7, shoulder - 3); break;
    case Arms::leftUp: drawArm(cell, bodyX - 6.5, shoulder - 2.5), drawArm(cell, bodyX + 5.5, shoulder + 2); break;
    case Arms::rightUp: drawArm(cell, bodyX - 5.5, shoulder + 2), drawArm(cell, bodyX + 6.5, shoulder - 2.5); break;
    }

    // The face.
    const int eyeY = int(headY);
    // Patterns need whole pixels, so a head at 16, 16.5 gives row 16 and eye columns 12 and 19,
    // whose centres lie 3.5 either side of the middle.
    const int eyeL = int(headX) - 4;
    const int eyeR = int(headX) + 3;
    for (const int x : {eyeL, eyeR}) {
        switch (p.eyes) {
        case Eyes::open: cell.pixels(x, eyeY - 1, {"#", "#"}, kInk); break;
        case Eyes::wide: cell.pixels(x, eyeY - 1, {"##", "##"}, kInk); break;
        case Eyes::closed: cell.pixels(x - 1, eyeY, {"##"}, kInk); break;
        case Eyes::happy: cell.pixels(x - 1, eyeY - 1, {".#.", "#.#"}, kInk); break;
        case Eyes::flat: cell.pixels(x - 1, eyeY - 1, {"##"}, kInk); break;
        }
    }
    cell.pixels(eyeL - 2, eyeY + 2, {"##"}, kPink);
    cell.pixels(eyeR + 1, eyeY + 2, {"##"}, kPink);
    const int mouthX = int(headX) - 1;
    switch (p.mouth) {
    // Even none draws a closed mouth, in the lighter outline colour.
    case Mouth::none: cell.pixels(mouthX, eyeY + 2, {"##"}, kOutline); break;
    case Mouth::smile: cell.pixels(mouthX - 1, eyeY + 2, {"#..#", ".##."}, kInk); break;
    case Mouth::open: cell.pixels(mouthX, eyeY + 2, {"##", "##"}, kInk); break;
    }

    // Marks sit at fixed places in the cell, so they stay still while the figure hops or leans.
    switch (p.mark) {
    case Mark::none: break;
    case Mark::zz: cell.pixels(25, 2, {"###", "..#", ".#.", "###"}, kInk); cell.pixels(28, 0, {"##", "##"}, kShade); break;
    case Mark::note: cell.pixels(25, 1, {".###", ".#.#", ".#.#", "##.#", "##.."}, kInk); break;
    case Mark::question: cell.pixels(26, 1, {".##.", "#..#", "..#.", ".#..", "....", ".#.."}, kInk); break;
    case Mark::spark: cell.pixels(26, 2, {".#.", "###", ".#."}, kInk); cell.pixels(3, 5, {"#"}, kInk); break;
    }
}

// The order here decides which cell a pose gets and the order of the atlas entries. Equal poses
// are not shared: idle uses the standing pose three times and gets three equal cells.
std::vector<Sequence> sequences()
{
    using E = Ears;
    using Y = Eyes;
    using A = Arms;
    using F = Feet;
    using M = Mouth;
    using K = Mark;
    const Pose base;
    auto pose = [&](auto&& edit) {
        Pose p = base;
        edit(p);
        return p;
    };
    const Pose blink = pose([](Pose& p) { p.eyes = Y::closed; });
    const Pose breathe = pose([](Pose& p) { p.squat = 1; });
    return {
        {"idle", 4, true, {base, breathe, base, blink, base, breathe}},
        {"walk", 8, true,
         {pose([](Pose& p) { p.feet = F::stepA; p.lift = 1; }), base,
          pose([](Pose& p) { p.feet = F::stepB; p.lift = 1; }), base}},
        {"happy", 8, false,
         {pose([](Pose& p) { p.eyes = Y::happy; p.mouth = M::smile; p.squat = 1; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.mouth = M::smile; p.arms = A::up; p.lift = 3; p.feet = F::tucked; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.mouth = M::smile; p.arms = A::up; p.lift = 2; p.feet = F::tucked; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.mouth = M::smile; })}},
        {"cheer", 10, false,
         {pose([](Pose& p) { p.arms = A::up; p.eyes = Y::happy; p.mouth = M::open; }),
          pose([](Pose& p) { p.arms = A::out; p.eyes = Y::happy; p.mouth = M::open; p.lift = 2; }),
          pose([](Pose& p) { p.arms = A::up; p.eyes = Y::happy; p.mouth = M::open; p.lift = 3; p.feet = F::tucked; p.mark = K::spark; }),
          pose([](Pose& p) { p.arms = A::out; p.eyes = Y::happy; p.mouth = M::open; p.lift = 2; p.mark = K::spark; }),
          pose([](Pose& p) { p.arms = A::up; p.eyes = Y::happy; p.mouth = M::smile; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.mouth = M::smile; })}},
        {"flail", 12, false,
         {pose([](Pose& p) { p.arms = A::leftUp; p.eyes = Y::wide; p.mouth = M::open; p.lean = -1; }),
          pose([](Pose& p) { p.arms = A::rightUp; p.eyes = Y::wide; p.mouth = M::open; p.lean = 1; p.feet = F::wide; }),
          pose([](Pose& p) { p.arms = A::leftUp; p.eyes = Y::wide; p.mouth = M::open; p.lean = -1; }),
          pose([](Pose& p) { p.arms = A::rightUp; p.eyes = Y::wide; p.mouth = M::open; p.lean = 1; p.feet = F::wide; }),
          pose([](Pose& p) { p.arms = A::out; p.eyes = Y::wide; p.mouth = M::open; }),
          pose([](Pose& p) { p.eyes = Y::open; })}},
        {"sleepy", 2, true,
         {pose([](Pose& p) { p.eyes = Y::closed; p.ears = E::droop; p.squat = 1; p.mark = K::zz; }),
          pose([](Pose& p) { p.eyes = Y::closed; p.ears = E::droop; p.squat = 2; })}},
        {"jump", 10, false,
         {pose([](Pose& p) { p.squat = 2; }),
          pose([](Pose& p) { p.lift = 3; p.feet = F::tucked; p.arms = A::up; p.ears = E::perk; }),
          pose([](Pose& p) { p.lift = 5; p.feet = F::tucked; p.arms = A::up; p.ears = E::perk; p.eyes = Y::wide; }),
          pose([](Pose& p) { p.lift = 3; p.feet = F::stand; p.arms = A::out; }),
          pose([](Pose& p) { p.squat = 2; p.feet = F::wide; }), base}},
        {"excited", 12, false,
         {pose([](Pose& p) { p.eyes = Y::wide; p.mouth = M::open; p.arms = A::up; p.lift = 2; p.mark = K::spark; }),
          pose([](Pose& p) { p.eyes = Y::wide; p.mouth = M::open; p.arms = A::out; p.squat = 1; }),
          pose([](Pose& p) { p.eyes = Y::wide; p.mouth = M::open; p.arms = A::up; p.lift = 3; p.feet = F::tucked; p.mark = K::spark; }),
          pose([](Pose& p) { p.eyes = Y::wide; p.mouth = M::open; p.arms = A::out; p.squat = 1; }),
          pose([](Pose& p) { p.eyes = Y::wide; p.mouth = M::smile; p.arms = A::up; p.lift = 2; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.mouth = M::smile; })}},
        {"dance", 6, true,
         {pose([](Pose& p) { p.lean = -2; p.arms = A::leftUp; p.feet = F::stepA; p.eyes = Y::happy; }),
          pose([](Pose& p) { p.lift = 1; p.arms = A::up; p.eyes = Y::happy; p.mouth = M::smile; }),
          pose([](Pose& p) { p.lean = 2; p.arms = A::rightUp; p.feet = F::stepB; p.eyes = Y::happy; }),
          pose([](Pose& p) { p.lift = 1; p.arms = A::out; p.eyes = Y::happy; p.mouth = M::smile; })}},
        {"curious", 6, false,
         {pose([](Pose& p) { p.lean = 1; p.ears = E::tilt; }),
          pose([](Pose& p) { p.lean = 2; p.ears = E::tilt; p.eyes = Y::wide; p.mark = K::question; }),
          pose([](Pose& p) { p.lean = 2; p.ears = E::tilt; p.eyes = Y::wide; p.mark = K::question; }),
          pose([](Pose& p) { p.lean = 1; p.ears = E::tilt; p.mark = K::question; })}},
        {"hello", 6, false,
         {pose([](Pose& p) { p.arms = A::wave; p.mouth = M::smile; }),
          pose([](Pose& p) { p.arms = A::rightUp; p.mouth = M::smile; p.eyes = Y::happy; }),
          pose([](Pose& p) { p.arms = A::wave; p.mouth = M::smile; }),
          pose([](Pose& p) { p.arms = A::rightUp; p.mouth = M::smile; p.eyes = Y::happy; }), base}},
        {"bored", 2, true,
         {pose([](Pose& p) { p.eyes = Y::flat; p.ears = E::droop; }),
          pose([](Pose& p) { p.eyes = Y::flat; p.ears = E::droop; p.squat = 1; p.lean = -1; })}},
        {"sway", 4, true,
         {pose([](Pose& p) { p.lean = -1; }), base, pose([](Pose& p) { p.lean = 1; }), base}},
        {"vibing", 6, true,
         {pose([](Pose& p) { p.eyes = Y::happy; p.lean = -1; p.mark = K::note; p.mouth = M::smile; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.squat = 1; p.mouth = M::smile; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.lean = 1; p.mark = K::note; p.mouth = M::smile; }),
          pose([](Pose& p) { p.eyes = Y::happy; p.squat = 1; p.mouth = M::smile; })}},
    };
}

// The drawn pixels of a cell, or an empty rectangle.
QRect usedRect(const QImage& sheet, const QRect& cell)
{
    // Uniting with a null rectangle gives the other one, so the first drawn pixel becomes the box
    // and later ones stretch it.
    QRect out;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (qAlpha(sheet.pixel(x, y)) != 0)
                out |= QRect(x, y, 1, 1);
    return out;
}

// True both when the file already holds these bytes, which leaves its modification time alone, and
// when they were written. A missing or unreadable file counts as different.
bool writeIfChanged(const QString& path, const QByteArray& bytes)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    // Closed first, since Windows will not replace a file that is still open. QSaveFile writes to
    // a temporary file and commit moves it into place, so a failed write leaves the old one whole.
    old.close();
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

CompanionArt drawCompanionArt()
{
    const std::vector<Sequence> all = sequences();
    int cells = 0;
    for (const Sequence& sequence : all)
        cells += int(sequence.poses.size());
    // Rounds up to whole rows: 63 poses give 78 / 16 = 4 rows, with the last cell left clear.
    const int rows = (cells + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kFrame, rows * kFrame, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and usedRect counts on untouched ones having alpha 0.
    sheet.fill(0);

    nlohmann::ordered_json regions = nlohmann::ordered_json::object();
    nlohmann::ordered_json sequencesJson = nlohmann::ordered_json::object();
    int index = 0;
    for (const Sequence& sequence : all) {
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        // index runs on across sequences while i restarts: cheer_2 is cell 16, at x 0, y 32.
        for (std::size_t i = 0; i < sequence.poses.size(); ++i, ++index) {
            const QRect cell((index % kColumns) * kFrame, (index / kColumns) * kFrame, kFrame, kFrame);
            Cell painter(sheet, cell.left(), cell.top());
            drawPose(painter, sequence.poses[i]);
            const QRect used = usedRect(sheet, cell);
            const std::string name = std::string(sequence.name) + "_" + std::to_string(i);
            // x, y, w and h are the trimmed box on the sheet; offX and offY put it back in its
            // place in the frame. The standing pose is 16 by 29 pixels at offset 8, 3, so idle_0
            // has x 8, and idle_2, in the cell at 64, has x 72.
            regions[name] = {{"x", used.x()},
                             {"y", used.y()},
                             {"w", used.width()},
                             {"h", used.height()},
                             {"offX", used.x() - cell.x()},
                             {"offY", used.y() - cell.y()}};
            // The row of the pose's ground line: 31 when standing, 28 for a lift of 3.
            frames.push_back({{"body", name}, {"ground", kFrame - 1 - sequence.poses[i].lift}});
        }
        sequencesJson[sequence.name] = {{"fps", sequence.fps}, {"loop", sequence.loop}, {"frames", frames}};
    }
    const nlohmann::ordered_json atlas = {
        {"meta", {{"frameSize", kFrame}}},
        {"regions", regions},
        {"sequences", sequencesJson},
    };
    return {sheet, QByteArray::fromStdString(atlas.dump(1))};
}

bool writeCompanionArt(const QDir& root)
{
    if (!root.mkpath(QStringLiteral("companion"))) {
        std::fprintf(stderr, "make_assets: cannot make %s/companion\n", qPrintable(root.path()));
        return false;
    }
    const CompanionArt art = drawCompanionArt();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!art.sheet.save(&buffer, "PNG")) {
        std::fprintf(stderr, "make_assets: cannot encode the companion sheet\n");
        return false;
    }
    // The sheet goes first; if it cannot be written, the atlas is not tried.
    return writeIfChanged(root.filePath(QStringLiteral("companion/companion_atlas.png")), png) &&
           writeIfChanged(root.filePath(QStringLiteral("companion/companion_atlas.json")), art.atlasJson);
}

} // namespace tavrin::widgets::companion
