#include "gui/CursorPictures.h"

#include <cmath>
#include <cstdlib>

namespace {

class Raster {
public:
    Raster() : rows(kCursorSize, std::string(kCursorSize, '.')) {}

    void Plot(int x, int y) {
        if (x >= 0 && x < kCursorSize && y >= 0 && y < kCursorSize) rows[y][x] = '#';
    }
    void Line(int x0, int y0, int x1, int y1) {
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Plot(x0, y0);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    void Rect(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Plot(x, y);
    }
    // Arc of radius r around (cx, cy) from angle a0 to a1 degrees (y down, counter-clockwise
    // on screen for growing angles).
    void Arc(int cx, int cy, double r, double a0, double a1) {
        for (double a = a0; a <= a1; a += 1.0) {
            const double t = a * 3.141592653589793 / 180.0;
            Plot(cx + static_cast<int>(std::lround(r * std::cos(t))),
                 cy - static_cast<int>(std::lround(r * std::sin(t))));
        }
    }
    // A filled arrow head with its tip at (x, y) pointing along (dx, dy), one of the four axis
    // directions.
    void Head(int x, int y, int dx, int dy, int size) {
        for (int i = 0; i < size; ++i)
            for (int j = -i; j <= i; ++j) Plot(x - dx * i + dy * j, y - dy * i + dx * j);
    }

    std::vector<std::string> rows;
};

}  // namespace

CursorPicture MakeCursorPicture(MouseMode mode) {
    Raster r;
    switch (mode) {
        case MouseMode::Select:
            // Four bars with an open centre around the hot spot.
            r.Rect(15, 2, 16, 11);
            r.Rect(15, 20, 16, 29);
            r.Rect(2, 15, 11, 16);
            r.Rect(20, 15, 29, 16);
            return {r.rows, 15, 15};
        case MouseMode::Rotate:
            // Two curved arrows on a circle.
            r.Arc(15, 15, 11, 20, 160);
            r.Arc(15, 15, 10, 20, 160);
            r.Arc(15, 15, 11, 200, 340);
            r.Arc(15, 15, 10, 200, 340);
            r.Head(5, 20, 0, 1, 4);    // end of the upper arc, pointing down
            r.Head(25, 10, 0, -1, 4);  // end of the lower arc, pointing up
            r.Rect(14, 14, 16, 16);
            return {r.rows, 15, 15};
        case MouseMode::Zoom:
            // Heads pointing in from top and bottom around a centre dot.
            r.Rect(15, 1, 16, 7);
            r.Head(15, 12, 0, 1, 5);
            r.Head(16, 12, 0, 1, 5);
            r.Rect(15, 25, 16, 31);
            r.Head(15, 20, 0, -1, 5);
            r.Head(16, 20, 0, -1, 5);
            r.Rect(14, 15, 17, 17);
            return {r.rows, 15, 16};
        case MouseMode::Pan:
            // Four arrows out from a centre dot.
            r.Rect(15, 5, 15, 11);
            r.Head(15, 1, 0, -1, 5);
            r.Rect(15, 19, 15, 25);
            r.Head(15, 29, 0, 1, 5);
            r.Rect(5, 15, 11, 15);
            r.Head(1, 15, -1, 0, 5);
            r.Rect(19, 15, 25, 15);
            r.Head(29, 15, 1, 0, 5);
            r.Rect(14, 14, 16, 16);
            return {r.rows, 15, 15};
    }
    return {r.rows, 15, 15};
}

std::vector<std::string> MakeIconPicture() {
    Raster r;
    r.Rect(14, 2, 17, 13);   // upper arm
    r.Rect(14, 18, 17, 29);  // lower arm
    r.Rect(11, 15, 20, 16);  // feed line across the gap
    r.Arc(15, 15, 13, 60, 120);
    r.Arc(15, 15, 13, 240, 300);
    return r.rows;
}
