#include "model/Transforms.h"

#include <cmath>
#include <set>

#include "model/NumberText.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Finite(double v) {
    return std::isfinite(v);
}

TransformResult Refused(const std::string& message) {
    TransformResult r;
    r.ok = false;
    r.message = message;
    return r;
}

Vec3 NodeMetres(const Node& n, double wavelength) {
    return {n.xInWavelengths ? n.x * wavelength : n.x, n.yInWavelengths ? n.y * wavelength : n.y,
            n.zInWavelengths ? n.z * wavelength : n.z};
}

Node MetresNode(const Vec3& p) {
    Node n;
    n.x = p.x;
    n.y = p.y;
    n.z = p.z;
    return n;
}

}  // namespace

Rotation RotationXYZ(double rotateXDeg, double rotateYDeg, double rotateZDeg) {
    const double d = kPi / 180.0;
    const double sx = std::sin(rotateXDeg * d), cx = std::cos(rotateXDeg * d);
    const double sy = std::sin(rotateYDeg * d), cy = std::cos(rotateYDeg * d);
    const double sz = std::sin(rotateZDeg * d), cz = std::cos(rotateZDeg * d);
    // Rz(c) * Ry(b) * Rx(a) written out: the matrix NEC-2's GM card applies.
    Rotation r;
    r.m[0][0] = cz * cy;
    r.m[0][1] = cz * sy * sx - sz * cx;
    r.m[0][2] = cz * sy * cx + sz * sx;
    r.m[1][0] = sz * cy;
    r.m[1][1] = sz * sy * sx + cz * cx;
    r.m[1][2] = sz * sy * cx - cz * sx;
    r.m[2][0] = -sy;
    r.m[2][1] = cy * sx;
    r.m[2][2] = cy * cx;
    return r;
}

Vec3 ApplyToPoint(const GeometryTransform& t, const Vec3& p) {
    const Rotation r = RotationXYZ(t.rotateXDeg, t.rotateYDeg, t.rotateZDeg);
    const Vec3 s{p.x * t.scale, p.y * t.scale, p.z * t.scale};
    return {r.m[0][0] * s.x + r.m[0][1] * s.y + r.m[0][2] * s.z + t.shift.x,
            r.m[1][0] * s.x + r.m[1][1] * s.y + r.m[1][2] * s.z + t.shift.y,
            r.m[2][0] * s.x + r.m[2][1] * s.y + r.m[2][2] * s.z + t.shift.z};
}

TransformResult ApplyTransform(Dataset& dataset, const TransformRequest& request) {
    const GeometryTransform& t = request.step;
    if (!Finite(t.scale) || !(t.scale > 0))
        return Refused(FormatC("The scale factor must be a positive number (%g given).", t.scale));
    for (double v : {t.rotateXDeg, t.rotateYDeg, t.rotateZDeg})
        if (!Finite(v)) return Refused("The rotation angles must be finite numbers.");
    for (double v : {t.shift.x, t.shift.y, t.shift.z})
        if (!Finite(v)) return Refused("The shift must be given in finite numbers.");
    if (request.copies < 0 || request.copies > kMaxTransformCopies)
        return Refused(FormatC("The number of copies must lie between 0 and %d (%d given).",
                               kMaxTransformCopies, request.copies));
    if (dataset.wires.size == 0 && request.copies > 0)
        return Refused("The dataset has no wires to copy.");
    if (dataset.nodes.size == 0) return Refused("The dataset has no nodes to transform.");

    std::vector<int> wires;  // 0-based
    if (request.wires.empty()) {
        for (int32_t w = 0; w < dataset.wires.size; ++w) wires.push_back(w);
    } else {
        std::set<int> seen;
        for (int number : request.wires) {
            if (number < 1 || number > dataset.wires.size)
                return Refused(FormatC("Wire %d does not exist (the dataset has %d wires).", number,
                                       static_cast<int>(dataset.wires.size)));
            if (seen.insert(number - 1).second) wires.push_back(number - 1);
        }
    }
    // The nodes acted on, in increasing order: all of them for the whole dataset (a node on no
    // wire moves with the structure), else those of the wires.
    std::vector<int> nodes;
    if (request.wires.empty()) {
        for (int32_t n = 0; n < dataset.nodes.size; ++n) nodes.push_back(n);
    } else {
        std::set<int> set;
        for (int w : wires) {
            const Wire& wire = dataset.wires.At(w);
            for (int32_t n : {wire.node1, wire.node2})
                if (n >= 1 && n <= dataset.nodes.size) set.insert(n - 1);
        }
        nodes.assign(set.begin(), set.end());
    }
    if (request.copies > 0)
        for (int w : wires) {
            const Wire& wire = dataset.wires.At(w);
            for (int32_t n : {wire.node1, wire.node2})
                if (n < 1 || n > dataset.nodes.size)
                    return Refused(FormatC("Wire %d ends on node %d, which does not exist.", w + 1,
                                           static_cast<int>(n)));
        }
    const long long newNodes =
        static_cast<long long>(dataset.nodes.size) +
        static_cast<long long>(request.copies) * static_cast<long long>(nodes.size());
    const long long newWires =
        static_cast<long long>(dataset.wires.size) +
        static_cast<long long>(request.copies) * static_cast<long long>(wires.size());
    if (newNodes > kMaxTransformElements || newWires > kMaxTransformElements)
        return Refused(
            FormatC("The copies would make more than %d nodes or wires.", kMaxTransformElements));

    const double wl = dataset.options.wavelength;
    if (request.copies == 0) {
        for (int n : nodes) {
            Node& node = dataset.nodes.At(n);
            node = MetresNode(ApplyToPoint(t, NodeMetres(node, wl)));
        }
        return {};
    }
    // Each copy's nodes are numbered after the previous copy's, in the order of `nodes`.
    std::vector<Vec3> previous;
    for (int n : nodes) previous.push_back(NodeMetres(dataset.nodes.At(n), wl));
    std::vector<int32_t> numberOf(static_cast<size_t>(dataset.nodes.size) + 1, 0);
    for (int copy = 1; copy <= request.copies; ++copy) {
        const int32_t firstNew = dataset.nodes.size + 1;
        for (size_t i = 0; i < nodes.size(); ++i) {
            previous[i] = ApplyToPoint(t, previous[i]);
            dataset.nodes.Append(MetresNode(previous[i]));
            numberOf[static_cast<size_t>(nodes[i]) + 1] = firstNew + static_cast<int32_t>(i);
        }
        for (int w : wires) {
            Wire wire = dataset.wires.At(w);
            wire.node1 = numberOf[static_cast<size_t>(wire.node1)];
            wire.node2 = numberOf[static_cast<size_t>(wire.node2)];
            dataset.wires.Append(wire);
        }
    }
    return {};
}

bool LowestPoint(const Dataset& dataset, double& zMetres) {
    if (dataset.nodes.size == 0) return false;
    const double wl = dataset.options.wavelength;
    zMetres = NodeMetres(dataset.nodes.At(0), wl).z;
    for (int32_t n = 1; n < dataset.nodes.size; ++n)
        zMetres = std::fmin(zMetres, NodeMetres(dataset.nodes.At(n), wl).z);
    return true;
}

TransformResult SetHeightAboveGround(Dataset& dataset, double heightMetres) {
    if (!Finite(heightMetres) || heightMetres < 0)
        return Refused(
            FormatC("The height above ground must be a number of metres, 0 or more (%g given).",
                    heightMetres));
    double lowest = 0;
    if (!LowestPoint(dataset, lowest)) return Refused("The dataset has no nodes to raise.");
    const double dz = heightMetres - lowest;
    const double wl = dataset.options.wavelength;
    for (int32_t n = 0; n < dataset.nodes.size; ++n) {
        Node& node = dataset.nodes.At(n);
        const double z = node.zInWavelengths ? node.z * wl : node.z;
        // The lowest nodes land on the height exactly, whatever rounding the sum would make.
        node.z = z == lowest ? heightMetres : z + dz;
        node.zInWavelengths = false;
    }
    return {};
}
