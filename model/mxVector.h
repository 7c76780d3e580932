// Fixed-size 3-D vector of doubles.
#pragma once

#include <cmath>

template <typename T>
class mxVectorBase {
public:
    T x = T();
    T y = T();
    T z = T();

    mxVectorBase() = default;
    mxVectorBase(T ax, T ay, T az) : x(ax), y(ay), z(az) {}
    mxVectorBase(const mxVectorBase&) = default;
    mxVectorBase& operator=(const mxVectorBase&) = default;
    virtual ~mxVectorBase() = default;
};

class mxDoubleVector : public mxVectorBase<double> {
public:
    mxDoubleVector() = default;
    mxDoubleVector(double ax, double ay, double az) : mxVectorBase<double>(ax, ay, az) {}
    mxDoubleVector(const mxVectorBase<double>& v) : mxVectorBase<double>(v) {}

    double Dot(const mxDoubleVector& v) const { return x * v.x + y * v.y + z * v.z; }
    double Norm() const { return std::sqrt(x * x + y * y + z * z); }
};

inline mxDoubleVector operator+(const mxDoubleVector& u, const mxDoubleVector& v) {
    return {u.x + v.x, u.y + v.y, u.z + v.z};
}
inline mxDoubleVector operator-(const mxDoubleVector& u, const mxDoubleVector& v) {
    return {u.x - v.x, u.y - v.y, u.z - v.z};
}
inline mxDoubleVector operator*(const mxDoubleVector& u, double d) {
    return {u.x * d, u.y * d, u.z * d};
}
inline mxDoubleVector operator*(double d, const mxDoubleVector& u) {
    return {d * u.x, d * u.y, d * u.z};
}
inline mxDoubleVector operator/(const mxDoubleVector& u, double d) {
    return {u.x / d, u.y / d, u.z / d};
}
// u x v = (u.y v.z - u.z v.y, u.z v.x - u.x v.z, u.x v.y - u.y v.x)
inline mxDoubleVector Cross(const mxDoubleVector& u, const mxDoubleVector& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
inline double Dot(const mxDoubleVector& u, const mxDoubleVector& v) { return u.Dot(v); }
