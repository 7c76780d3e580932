#include "view/PatternDrawing.h"

#include <cmath>

#include "view/TheGLContext.h"

namespace {

constexpr double kPi = 3.141592653589793;

void Material(const GLfloat* rgba) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
}

void MeshVertex(const SurfaceMesh& mesh, int i) {
    const mxDoubleVector& n = mesh.normals[static_cast<size_t>(i)];
    const mxDoubleVector& p = mesh.points[static_cast<size_t>(i)];
    glNormal3d(n.x, n.y, n.z);
    glVertex3d(p.x, p.y, p.z);
}

void ClosedStrip(const std::vector<PlanarPoint>& points, bool threeD) {
    if (points.empty()) return;
    glBegin(GL_LINE_STRIP);
    for (const PlanarPoint& p : points) threeD ? glVertex3d(p.x, p.y, 0.0) : glVertex2d(p.x, p.y);
    const PlanarPoint& first = points.front();
    threeD ? glVertex3d(first.x, first.y, 0.0) : glVertex2d(first.x, first.y);
    glEnd();
}

}  // namespace

void BuildPatternSurface(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                         const PatternView& view) {
    ListSlot& slot = table.Slot(view.surfaceSlot);
    slot.dirty = false;
    const SimulationResults& r = dataset.results;
    const SurfaceMesh mesh =
        BuildSurfaceMesh(r.pattern3DTheta, r.pattern3DPhi,
                         PatternRadii(r, view.quantity, true, context.Options().mapsDbDepth),
                         dataset.options.pattern3DStep);

    glNewList(slot.list, GL_COMPILE);
    if (!mesh.Empty()) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, context.patternColour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, context.patternColour);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100.0f);
        glBegin(GL_TRIANGLE_FAN);
        for (int i : mesh.topFan) MeshVertex(mesh, i);
        glEnd();
        if (!mesh.strip.empty()) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int i : mesh.strip) MeshVertex(mesh, i);
            glEnd();
        }
        glBegin(GL_TRIANGLE_FAN);
        for (int i : mesh.bottomFan) MeshVertex(mesh, i);
        glEnd();
    }
    glEndList();
}

void BuildPatternCuts(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      const PatternView& view) {
    const SimulationResults& r = dataset.results;
    const bool inSpace = view.viewClass == ViewClass::Perspective;
    const PlaneCuts cuts =
        BuildPlaneCuts(r.pattern2DTheta, r.pattern2DPhi,
                       PatternCutRadii(r, view.quantity, inSpace, context.Options().mapsDbDepth),
                       dataset.options.pattern2DStep);
    const GLfloat width = static_cast<GLfloat>(context.Options().pattern2DLineWidth);
    const int first = inSpace ? view.firstCutSlot : view.firstCurveSlot;

    for (int p = 0; p < 3; ++p) {
        ListSlot& slot = table.Slot(first + p);
        slot.dirty = false;
        glNewList(slot.list, GL_COMPILE);
        if (inSpace) {
            glLineWidth(width);
            const GLfloat* colours[3] = {context.zAxisColour, context.xAxisColour,
                                         context.yAxisColour};
            Material(colours[p]);
            glPushMatrix();
            if (p == 1) {
                // (x, y) -> (0, -y, x): the yOz plane with t measured from +z over +y.
                glRotated(180, 0, 0, 1);
                glRotated(-90, 0, 1, 0);
            } else if (p == 2) {
                // (x, y) -> (y, 0, x): the zOx plane with t measured from +z over +x.
                glRotated(-90, 1, 0, 0);
                glRotated(-90, 0, 0, 1);
            }
            ClosedStrip(cuts.plane[p], true);
            glPopMatrix();
        } else {
            glDisable(GL_LIGHTING);
            glColor3fv(context.patternColour3);
            glLineWidth(width);
            glPushMatrix();
            // xOy as seen from above in the default view (+x lower left, +y lower right);
            // yOz and zOx with +z up.
            glRotated(p == 0 ? -135 : 90, 0, 0, 1);
            ClosedStrip(cuts.plane[p], false);
            glPopMatrix();
            glEnable(GL_LIGHTING);
        }
        glEndList();
    }
}

void CompileMap(const TheGLContext& context, GLuint list, const std::vector<double>& radii,
                bool lit) {
    glNewList(list, GL_COMPILE);
    glLineWidth(static_cast<GLfloat>(context.Options().mapsSize));
    if (lit) {
        Material(context.mapsColour);
    } else {
        glDisable(GL_LIGHTING);
        glColor3fv(context.mapsColour3);
    }
    for (double radius : radii) {
        glBegin(GL_LINE_STRIP);
        for (int t = 0; t <= 360; ++t) {
            const double a = t * kPi / 180.0;
            const double x = radius * std::sin(a), y = -radius * std::cos(a);
            lit ? glVertex3d(x, y, 0.0) : glVertex2d(x, y);
        }
        glEnd();
    }
    const double d[4][4] = {{-1, 0, 1, 0},
                            {0, -1, 0, 1},
                            {0.707, 0.707, -0.707, -0.707},
                            {0.707, -0.707, -0.707, 0.707}};
    glBegin(GL_LINES);
    for (const auto& line : d) {
        lit ? glVertex3d(line[0], line[1], 0.0) : glVertex2d(line[0], line[1]);
        lit ? glVertex3d(line[2], line[3], 0.0) : glVertex2d(line[2], line[3]);
    }
    glEnd();
    if (!lit) glEnable(GL_LIGHTING);
    glEndList();
}
