// The field plane and its scale in GL immediate mode: a few thousand quads a frame.
#include "view/FieldDrawing.h"

#include <GL/gl.h>

#include "model/Dataset.h"
#include "view/FieldGeometry.h"

bool DrawFieldPlane(const Dataset& d) {
    if (d.notSimulated || d.results.nearFields.empty()) return false;
    const NearFieldResult& field = d.results.nearFields.front();
    const FieldPlaneValues values =
        FieldPlaneValuesOf(field, d.exposure, d.options.frequencyMHz, d.results.realInputPower);
    const FieldPlaneMesh mesh = FieldPlaneMeshOf(field.request.grid, values);
    if (mesh.quads.empty()) return false;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    // Pushed back in depth so that wires in the plane and the contour on it stay visible.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 1);
    glBegin(GL_QUADS);
    for (int v : mesh.quads) {
        const FieldColour& c = mesh.colours[static_cast<size_t>(v)];
        glColor3f(c.r, c.g, c.b);
        glVertex3fv(&mesh.xyz[3 * static_cast<size_t>(v)]);
    }
    glEnd();
    if (values.isRatio) {
        glLineWidth(3);
        // Magenta: on no part of the colour map, nor the antenna's own colours.
        glColor3f(1, 0, 1);
        glBegin(GL_LINES);
        for (const ContourSegment& s : ComplianceContour(field.request.grid, values.ratio)) {
            glVertex3dv(s.a);
            glVertex3dv(s.b);
        }
        glEnd();
    }
    glPopAttrib();
    return true;
}

void DrawFieldScale() {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    constexpr double kLeft = 0.93, kRight = 0.96, kBottom = 0.08, kTop = 0.48;
    glBegin(GL_QUADS);
    for (const ScaleBand& b : FieldScaleBands(32)) {
        glColor3f(b.colour.r, b.colour.g, b.colour.b);
        const double y0 = kBottom + b.bottom * (kTop - kBottom);
        const double y1 = kBottom + b.top * (kTop - kBottom);
        glVertex2d(kLeft, y0);
        glVertex2d(kRight, y0);
        glVertex2d(kRight, y1);
        glVertex2d(kLeft, y1);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
