#include "view/TheGLContext.h"

#include <GL/glu.h>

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

// The plane-axes glyphs, the linear and dB maps are compiled by the pattern drawing; until
// then their lists stay empty and calling them draws nothing.
void TheGLContext::BuildPlaneAxes() {}
void TheGLContext::BuildMap3D() {}
void TheGLContext::BuildMap2D() {}
void TheGLContext::BuildDbMap3D() {}
void TheGLContext::BuildDbMap2D() {}
