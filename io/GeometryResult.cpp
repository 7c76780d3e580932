#include "io/GeometryResult.h"

#include <cmath>

#include "model/NumberText.h"

std::string UnexportableElement(const Dataset& d) {
    for (int32_t w = 0; w < d.wires.size; ++w) {
        const double radius = d.wires.At(w).radius;
        if (radius != 0 && radius != d.options.wireRadius)
            return FormatC(
                "wire %d has a radius of its own (%g m), which the format cannot "
                "hold: it has one radius for all wires.",
                w + 1, radius);
    }
    for (int32_t k = 0; k < d.loads.size; ++k) {
        const LoadType type = d.loads.At(k).type;
        if (type != LoadType::Series)
            return FormatC(
                "load %d is a %s load, which the format cannot hold: it holds series "
                "R-L-C loads only.",
                k + 1, type == LoadType::Parallel ? "parallel" : "fixed-impedance");
    }
    for (int32_t g = 0; g < d.generators.size; ++g)
        if (d.generators.At(g).type != GeneratorType::Voltage)
            return FormatC(
                "generator %d is a current source, which the format cannot hold: it holds "
                "voltage sources only.",
                g + 1);
    if (d.networks.size > 0)
        return "the dataset has networks (transmission lines or two-ports), which the format "
               "cannot hold.";
    return std::string();
}

std::string NonFiniteNode(const Dataset& d) {
    for (int32_t i = 0; i < d.nodes.size; ++i) {
        const Node& n = d.nodes.At(i);
        if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)))
            return FormatC("node %d has a coordinate that is not a finite number.", i + 1);
    }
    return {};
}

std::string MisplacedSourceOrLoad(const Dataset& d) {
    for (int32_t i = 0; i < d.generators.size; ++i) {
        const Generator& g = d.generators.At(i);
        if (g.wire < 1 || g.wire > d.wires.size)
            return FormatC("generator %d is on a wire that does not exist.", i + 1);
        if (!(g.position >= 0 && g.position <= 1))
            return FormatC("the position of generator %d is not between 0 and 1.", i + 1);
    }
    for (int32_t i = 0; i < d.loads.size; ++i) {
        const Load& l = d.loads.At(i);
        if (l.wire < 1 || l.wire > d.wires.size)
            return FormatC("load %d is on a wire that does not exist.", i + 1);
        if (!(l.position >= 0 && l.position <= 1))
            return FormatC("the position of load %d is not between 0 and 1.", i + 1);
    }
    return {};
}
