// Plain 2D geometry for the view tree: points, rectangles and affine
// transforms. Canvas units, y pointing up (the screen root is 1080 x 1920
// with its origin at the bottom left); backends flip y when they draw.
#pragma once

#include <algorithm>
#include <cmath>

namespace tavrin {

struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float ax, float ay) : x(ax), y(ay) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Component-wise product (scales, anchors).
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    static Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
};

// An axis-aligned rectangle given by its lower-left corner and size.
struct Rect {
    float x = 0.f;
    float y = 0.f;
    float width = 0.f;
    float height = 0.f;

    constexpr Rect() = default;
    constexpr Rect(float ax, float ay, float w, float h) : x(ax), y(ay), width(w), height(h) {}

    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Inclusive of the lower/left edge, exclusive of the upper/right one, so
    // two touching rectangles never both contain a point.
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool overlaps(const Rect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    Rect intersect(const Rect& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
        return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    constexpr bool operator==(const Rect&) const = default;
};

// p' = (a c; b d) p + (tx ty).
struct Affine2 {
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static Affine2 translation(Vec2 t) { return {1.f, 0.f, 0.f, 1.f, t.x, t.y}; }
    static Affine2 scaling(Vec2 s) { return {s.x, 0.f, 0.f, s.y, 0.f, 0.f}; }
    // Counter-clockwise degrees (y up), as the z rotation of a view.
    static Affine2 rotation(float degrees) {
        float r = degrees * 3.14159265358979f / 180.f;
        float cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0.f, 0.f};
    }
    // Translation * rotation * scale: the local transform of a view.
    static Affine2 trs(Vec2 t, float degrees, Vec2 s) {
        Affine2 m = rotation(degrees);
        m.a *= s.x; m.b *= s.x;
        m.c *= s.y; m.d *= s.y;
        m.tx = t.x; m.ty = t.y;
        return m;
    }

    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,
                a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float determinant() const { return a * d - b * c; }
    // The inverse; a singular matrix (a zero scale) gives a matrix that maps
    // everything far away, so nothing inside it is ever hit.
    Affine2 inverse() const {
        float det = determinant();
        if (std::fabs(det) < 1e-12f) return {0.f, 0.f, 0.f, 0.f, 1e30f, 1e30f};
        float id = 1.f / det;
        Affine2 r{d * id, -b * id, -c * id, a * id, 0.f, 0.f};
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        return r;
    }
    // Degrees of rotation contained in the matrix.
    float rotationDegrees() const { return std::atan2(b, a) * 180.f / 3.14159265358979f; }
    Vec2 scale() const { return {std::sqrt(a * a + b * b), determinant() / std::max(1e-12f, std::sqrt(a * a + b * b))}; }
};

} // namespace tavrin
