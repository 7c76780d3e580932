#include "view/TheGLContext.h"

#include <GL/glu.h>

#include <vector>

#include "view/PatternDrawing.h"
#include "view/PatternGeometry.h"
#include "view/TheGLCanvas.h"

namespace {

void FillRgba(GLfloat* table, const RgbColour& c) {
    table[0] = c.red / 255.0f;
    table[1] = c.green / 255.0f;
    table[2] = c.blue / 255.0f;
    table[3] = 1.0f;
}

void FillRgb(GLfloat* table, const RgbColour& c) {
    table[0] = c.red / 255.0f;
    table[1] = c.green / 255.0f;
    table[2] = c.blue / 255.0f;
}

void Material(const GLfloat* rgba) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
}

}  // namespace

TheGLContext::TheGLContext(TheGLCanvas* canvas, const ViewingOptions& options)
    : wxGLContext(canvas), options_(options), tables_(*this) {
    UpdateColours();
}

TheGLContext::~TheGLContext() {
    // The context stays current for the life of the frame, so its lists can go here.
    if (!initialised_) return;
    tables_.Clear();
    glDeleteLists(axes3DList, 8);
}

bool TheGLContext::MakeCurrentAndInit(TheGLCanvas& canvas) {
    if (initialised_) return true;
    if (!canvas.IsShownOnScreen()) return false;
    if (!SetCurrent(canvas)) return false;
    InitGL();
    tables_.NameUnnamedTables();
    return true;
}

uint32_t TheGLContext::Generate(int count) {
    if (!initialised_) return 0;
    return glGenLists(count);
}

void TheGLContext::Delete(uint32_t first, int count) {
    if (initialised_ && first != 0) glDeleteLists(first, count);
}

void TheGLContext::UpdateColours() {
    const ViewingOptions& o = options_;
    FillRgba(backgroundColour, o.backgroundColour);
    FillRgba(xAxisColour, o.xAxisColour);
    FillRgba(yAxisColour, o.yAxisColour);
    FillRgba(zAxisColour, o.zAxisColour);
    FillRgba(mapsColour, o.mapsColour);
    FillRgba(nodeColour, o.nodeColour);
    FillRgba(wireColour, o.wireColour);
    FillRgba(generatorColour, o.generatorColour);
    FillRgba(loadColour, o.loadColour);
    FillRgba(selectionColour, o.selectionColour);
    FillRgba(currentAmplitudeColour, o.currentAmplitudeColour);
    FillRgba(currentPhaseColour, o.currentPhaseColour);
    FillRgba(patternColour, o.patternColour);
    FillRgb(xAxisColour3, o.xAxisColour);
    FillRgb(yAxisColour3, o.yAxisColour);
    FillRgb(zAxisColour3, o.zAxisColour);
    FillRgb(mapsColour3, o.mapsColour);
    FillRgb(patternColour3, o.patternColour);
}

void TheGLContext::InitGL() {
    glShadeModel(GL_SMOOTH);
    glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2],
                 backgroundColour[3]);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);

    glEnable(GL_LIGHTING);
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        glLightfv(light, GL_AMBIENT, lightAmbient);
        glLightfv(light, GL_DIFFUSE, lightDiffuse);
        glLightfv(light, GL_SPECULAR, lightSpecular);
        glEnable(light);
    }

    const GLuint first = glGenLists(8);
    axes3DList = first;
    map3DList = first + 1;
    dbMap3DList = first + 2;
    map2DList = first + 3;
    dbMap2DList = first + 4;
    xOyAxesList = first + 5;
    yOzAxesList = first + 6;
    zOxAxesList = first + 7;
    initialised_ = true;

    BuildAxes3D();
    BuildPlaneAxes();
    BuildMap3D();
    BuildMap2D();
    BuildDbMap3D();
    BuildDbMap2D();
}

void TheGLContext::BuildAxes3D() {
    glNewList(axes3DList, GL_COMPILE);
    glLineWidth(static_cast<GLfloat>(options_.axisSize));
    glBegin(GL_LINES);
    Material(xAxisColour);
    glVertex3d(0, 0, 0);
    glVertex3d(2, 0, 0);
    Material(yAxisColour);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 2, 0);
    Material(zAxisColour);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0, 2);
    glEnd();

    // Cones from 1.95 to 2.15 on each axis.
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricNormals(quadric, GLU_SMOOTH);
    glPushMatrix();
    Material(xAxisColour);
    glRotatef(90, 0, 1, 0);
    glTranslated(0, 0, 1.95);
    gluCylinder(quadric, 0.05, 0, 0.2, 16, 16);
    glPopMatrix();
    glPushMatrix();
    Material(yAxisColour);
    glRotatef(-90, 1, 0, 0);
    glTranslated(0, 0, 1.95);
    gluCylinder(quadric, 0.05, 0, 0.2, 16, 16);
    glPopMatrix();
    glPushMatrix();
    Material(zAxisColour);
    glTranslated(0, 0, 1.95);
    gluCylinder(quadric, 0.05, 0, 0.2, 16, 16);
    glPopMatrix();
    gluDeleteQuadric(quadric);
    glEndList();
}

namespace {

struct GlyphLine {
    const GLfloat* colour;
    double x, y;
};
struct GlyphHead {
    const GLfloat* colour;
    double x1, y1, x2, y2, x3, y3;
};

// One plane-axes glyph, unlit: two lines from the origin and their arrow heads.
void CompileGlyph(GLuint list, double width, const GlyphLine (&lines)[2],
                  const GlyphHead (&heads)[2], double k) {
    glNewList(list, GL_COMPILE);
    glDisable(GL_LIGHTING);
    glLineWidth(static_cast<GLfloat>(width));
    glBegin(GL_LINES);
    for (const GlyphLine& l : lines) {
        glColor3fv(l.colour);
        glVertex2d(0, 0);
        glVertex2d(k * l.x, k * l.y);
    }
    glEnd();
    glBegin(GL_TRIANGLES);
    for (const GlyphHead& h : heads) {
        glColor3fv(h.colour);
        glVertex2d(k * h.x1, k * h.y1);
        glVertex2d(k * h.x2, k * h.y2);
        glVertex2d(k * h.x3, k * h.y3);
    }
    glEnd();
    glEnable(GL_LIGHTING);
    glEndList();
}

}  // namespace

// Each glyph shows the two axes of its plane as the 2D curves are drawn: on xOy both run along
// the diagonals (x down to the left, y down to the right, as from above in the default view);
// on yOz y points right and z up; on zOx x points left and z up.
void TheGLContext::BuildPlaneAxes() {
    const double w = options_.axisSize;
    CompileGlyph(xOyAxesList, w, {{xAxisColour3, -1.15, -1.15}, {yAxisColour3, 1.15, -1.15}},
                 {{xAxisColour3, -1.2, -1.2, -1.05, -1.15, -1.15, -1.05},
                  {yAxisColour3, 1.2, -1.2, 1.15, -1.05, 1.05, -1.15}},
                 0.707);
    CompileGlyph(yOzAxesList, w, {{yAxisColour3, 1.1, 0}, {zAxisColour3, 0, 1.1}},
                 {{yAxisColour3, 1.2, 0, 1.1, 0.05, 1.1, -0.05},
                  {zAxisColour3, 0, 1.2, -0.05, 1.1, 0.05, 1.1}},
                 1.0);
    CompileGlyph(zOxAxesList, w, {{xAxisColour3, -1.1, 0}, {zAxisColour3, 0, 1.1}},
                 {{zAxisColour3, 0, 1.2, -0.05, 1.1, 0.05, 1.1},
                  {xAxisColour3, -1.2, 0, -1.1, -0.05, -1.1, 0.05}},
                 1.0);
}

namespace {

// The linear maps: five circles at a fifth of the maximum apart.
std::vector<double> LinearMapRadii() {
    return {0.2, 0.4, 0.6, 0.8, 1.0};
}

}  // namespace

void TheGLContext::BuildMap3D() {
    CompileMap(*this, map3DList, LinearMapRadii(), true);
}
void TheGLContext::BuildMap2D() {
    CompileMap(*this, map2DList, LinearMapRadii(), false);
}
void TheGLContext::BuildDbMap3D() {
    CompileMap(*this, dbMap3DList, DbMapRadii(options_.mapsDbDepth), true);
}
void TheGLContext::BuildDbMap2D() {
    CompileMap(*this, dbMap2DList, DbMapRadii(options_.mapsDbDepth), false);
}
