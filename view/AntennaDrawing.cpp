#include "view/AntennaDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "view/AntennaGeometry.h"
#include "view/PatternGeometry.h"
#include "view/TheGLContext.h"

namespace {

void Vertex(const mxDoubleVector& p) {
    glVertex3d(p.x, p.y, p.z);
}

void Material(const GLfloat* rgba) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
}

struct ElementStyle {
    SelectionKind kind;
    const GLfloat* colour;
    double size;
};

// Material and point size or line width of element n, highlighted when it is the selection.
void ApplyStyle(const TheGLContext& context, const ElementStyle& style, bool isLine, int n,
                SelectionKind selectionKind, int selectionNumber) {
    const bool selected = selectionKind == style.kind && selectionNumber == n;
    Material(selected ? context.selectionColour : style.colour);
    const GLfloat size = static_cast<GLfloat>(selected ? 2.0 * style.size : style.size);
    if (isLine)
        glLineWidth(size);
    else
        glPointSize(size);
}

}  // namespace

void DrawGroundGrid(const std::vector<mxDoubleVector>& ends) {
    if (ends.empty()) return;
    static const GLfloat kGroundColour[4] = {0.55f, 0.5f, 0.45f, 1.0f};
    Material(kGroundColour);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (const mxDoubleVector& p : ends) Vertex(p);
    glEnd();
}

void DrawGroundPlane(double half, const GroundTint& tint) {
    if (!tint.shown || !(half > 0) || !std::isfinite(half)) return;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Seen through, and behind the grid lines drawn in the same plane.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    glColor4f(tint.red, tint.green, tint.blue, tint.alpha);
    glBegin(GL_QUADS);
    glVertex3d(-half, -half, 0);
    glVertex3d(half, -half, 0);
    glVertex3d(half, half, 0);
    glVertex3d(-half, half, 0);
    glEnd();
    glPopAttrib();
}

void BuildAntennaSlot(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      int slot, SelectionKind selectionKind, int selectionNumber) {
    ListSlot& s = table.Slot(slot);
    s.dirty = false;
    const ViewingOptions& o = context.Options();
    glNewList(s.list, GL_COMPILE);
    switch (slot) {
        case kSlotNodes: {
            const ElementStyle style{SelectionKind::Node, context.nodeColour, o.nodeSize};
            for (int32_t i = 0; i < dataset.nodes.size; ++i) {
                ApplyStyle(context, style, false, i + 1, selectionKind, selectionNumber);
                glBegin(GL_POINTS);
                Vertex(NodePosition(dataset, dataset.nodes.At(i)));
                glEnd();
            }
            break;
        }
        case kSlotWires: {
            const ElementStyle style{SelectionKind::Wire, context.wireColour, o.wireSize};
            for (int32_t i = 0; i < dataset.wires.size; ++i) {
                const Wire& w = dataset.wires.At(i);
                ApplyStyle(context, style, true, i + 1, selectionKind, selectionNumber);
                glBegin(GL_LINES);
                Vertex(NodePosition(dataset, dataset.nodes.At(w.node1 - 1)));
                Vertex(NodePosition(dataset, dataset.nodes.At(w.node2 - 1)));
                glEnd();
            }
            // The ground plane as a thin grey grid under the wires.
            DrawGroundPlane(1.2 * LargestNodeDistance(dataset), GroundTintOf(dataset.options));
            DrawGroundGrid(GroundGridLines(dataset));
            // The networks as thin lines between their ports, the selected one wider.
            static const GLfloat kNetworkColour[4] = {0.9f, 0.55f, 0.1f, 1.0f};
            const ElementStyle networkStyle{SelectionKind::Network, kNetworkColour, 1.0};
            for (int32_t k = 0; k < dataset.networks.size; ++k) {
                mxDoubleVector a, b;
                if (!NetworkLine(dataset, k, a, b)) continue;
                ApplyStyle(context, networkStyle, true, k + 1, selectionKind, selectionNumber);
                glBegin(GL_LINES);
                Vertex(a);
                Vertex(b);
                glEnd();
            }
            break;
        }
        case kSlotGenerators: {
            const ElementStyle style{SelectionKind::Generator, context.generatorColour,
                                     o.generatorSize};
            for (int32_t i = 0; i < dataset.generators.size; ++i) {
                const Generator& g = dataset.generators.At(i);
                ApplyStyle(context, style, false, i + 1, selectionKind, selectionNumber);
                glBegin(GL_POINTS);
                Vertex(PositionOnWire(dataset, dataset.wires.At(g.wire - 1), g.position));
                glEnd();
            }
            break;
        }
        case kSlotLoads: {
            const ElementStyle style{SelectionKind::Load, context.loadColour, o.loadSize};
            for (int32_t i = 0; i < dataset.loads.size; ++i) {
                const Load& l = dataset.loads.At(i);
                ApplyStyle(context, style, false, i + 1, selectionKind, selectionNumber);
                glBegin(GL_POINTS);
                Vertex(PositionOnWire(dataset, dataset.wires.At(l.wire - 1), l.position));
                glEnd();
            }
            break;
        }
        default:
            break;
    }
    glEndList();
}

namespace {

// The drawings take every index from the results and draw only what the arrays hold: a
// point or segment number outside them (results cut short) is left out, never looked up.
bool HoldsPoint(const SimulationResults& r, int32_t k) {
    return k >= 1 && k <= std::min({r.pointX.size, r.pointY.size, r.pointZ.size});
}

// Segment point k (1-based) of the results; k must be held.
mxDoubleVector SegmentPoint(const SimulationResults& r, int32_t k) {
    return {r.pointX.At(k - 1), r.pointY.At(k - 1), r.pointZ.At(k - 1)};
}

void SegmentStartPoints(const SimulationResults& r, const mxIntArray& segments) {
    glBegin(GL_POINTS);
    for (int32_t i = 0; i < segments.size; ++i) {
        const int32_t s = segments.At(i);
        if (s < 1 || s > r.segmentStart.size) continue;
        const int32_t k = r.segmentStart.At(s - 1);
        if (HoldsPoint(r, k)) Vertex(SegmentPoint(r, k));
    }
    glEnd();
}

}  // namespace

void BuildSegmentSlot(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      int slot) {
    ListSlot& s = table.Slot(slot);
    s.dirty = false;
    const ViewingOptions& o = context.Options();
    const SimulationResults& r = dataset.results;
    glNewList(s.list, GL_COMPILE);
    switch (slot) {
        case kSlotSegmentPoints:
            glPointSize(static_cast<GLfloat>(o.nodeSize));
            Material(context.nodeColour);
            glBegin(GL_POINTS);
            for (int32_t i = 0; i < r.pointX.size; ++i)
                if (HoldsPoint(r, i + 1)) Vertex(SegmentPoint(r, i + 1));
            glEnd();
            break;
        case kSlotSegments:
            glLineWidth(static_cast<GLfloat>(o.wireSize));
            Material(context.wireColour);
            glBegin(GL_LINES);
            for (int32_t i = 0; i < std::min(r.segmentStart.size, r.segmentEnd.size); ++i) {
                const int32_t a = r.segmentStart.At(i), b = r.segmentEnd.At(i);
                if (!HoldsPoint(r, a) || !HoldsPoint(r, b)) continue;
                Vertex(SegmentPoint(r, a));
                Vertex(SegmentPoint(r, b));
            }
            glEnd();
            break;
        case kSlotSegmentGenerators:
            glPointSize(static_cast<GLfloat>(o.generatorSize));
            Material(context.generatorColour);
            SegmentStartPoints(r, r.generatorSegment);
            break;
        case kSlotSegmentLoads:
            glPointSize(static_cast<GLfloat>(o.loadSize));
            Material(context.loadColour);
            SegmentStartPoints(r, r.loadSegment);
            break;
        case kSlotCurrentAmplitude:
        case kSlotCurrentPhase: {
            const bool amplitude = slot == kSlotCurrentAmplitude;
            glLineWidth(static_cast<GLfloat>(amplitude ? o.currentAmplitudeLineWidth
                                                       : o.currentPhaseLineWidth));
            Material(amplitude ? context.currentAmplitudeColour : context.currentPhaseColour);
            const auto curves = CurrentCurves(
                dataset, amplitude ? CurrentCurveKind::Amplitude : CurrentCurveKind::Phase,
                amplitude ? o.currentAmplitudeSize : o.currentPhaseSize, o.antennaScale);
            for (const auto& curve : curves) {
                glBegin(GL_LINE_STRIP);
                for (const mxDoubleVector& p : curve) Vertex(p);
                glEnd();
            }
            break;
        }
        default:
            break;
    }
    glEndList();
}

void DrawElementsForPick(const TheGLContext& context, const Dataset& dataset) {
    const ViewingOptions& o = context.Options();
    uint32_t id = 1;
    auto colour = [&id]() {
        const PickColour c = PickColourOf(id++);
        glColor3ub(c.red, c.green, c.blue);
    };
    glPointSize(static_cast<GLfloat>(o.nodeSize));
    for (int32_t i = 0; i < dataset.nodes.size; ++i) {
        colour();
        glBegin(GL_POINTS);
        Vertex(NodePosition(dataset, dataset.nodes.At(i)));
        glEnd();
    }
    glLineWidth(static_cast<GLfloat>(o.wireSize));
    for (int32_t i = 0; i < dataset.wires.size; ++i) {
        const Wire& w = dataset.wires.At(i);
        colour();
        glBegin(GL_LINES);
        Vertex(NodePosition(dataset, dataset.nodes.At(w.node1 - 1)));
        Vertex(NodePosition(dataset, dataset.nodes.At(w.node2 - 1)));
        glEnd();
    }
    glPointSize(static_cast<GLfloat>(o.generatorSize));
    for (int32_t i = 0; i < dataset.generators.size; ++i) {
        const Generator& g = dataset.generators.At(i);
        colour();
        glBegin(GL_POINTS);
        Vertex(PositionOnWire(dataset, dataset.wires.At(g.wire - 1), g.position));
        glEnd();
    }
    glPointSize(static_cast<GLfloat>(o.loadSize));
    for (int32_t i = 0; i < dataset.loads.size; ++i) {
        const Load& l = dataset.loads.At(i);
        colour();
        glBegin(GL_POINTS);
        Vertex(PositionOnWire(dataset, dataset.wires.At(l.wire - 1), l.position));
        glEnd();
    }
    // Every network takes an id, drawn or not, so that ids and network numbers agree.
    glLineWidth(static_cast<GLfloat>(std::max(o.wireSize, 3.0)));
    for (int32_t k = 0; k < dataset.networks.size; ++k) {
        colour();
        mxDoubleVector a, b;
        if (!NetworkLine(dataset, k, a, b)) continue;
        glBegin(GL_LINES);
        Vertex(a);
        Vertex(b);
        glEnd();
    }
}
