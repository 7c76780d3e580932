// The one rendering context of the 3D view: shared display lists, the per-dataset list cache,
// the colour tables in GL form, the light set-up and the projection constants.
#pragma once

#include <GL/gl.h>
#include <wx/glcanvas.h>

#include "model/Project.h"
#include "model/ViewingOptions.h"
#include "view/DatasetListTable.h"

class TheGLCanvas;

class TheGLContext : public wxGLContext, private DisplayListAllocator {
public:
    // Makes no GL call: the context is not current yet.
    TheGLContext(TheGLCanvas* canvas, const ViewingOptions& options);
    ~TheGLContext() override;

    // Makes the context current on the canvas and runs InitGL, once: the canvas calls it when
    // it first paints, however late the window system maps it. The dataset tables made before
    // get their lists then. False while the canvas is not on screen; nothing is drawn until it
    // succeeds.
    bool MakeCurrentAndInit(TheGLCanvas& canvas);
    bool IsInitialised() const { return initialised_; }

    void InitGL();
    void UpdateColours();
    void BuildAxes3D();
    void BuildPlaneAxes();
    void BuildMap3D();
    void BuildMap2D();
    void BuildDbMap3D();
    void BuildDbMap2D();

    // Per-dataset list tables, in dataset order.
    void ResetDatasetLists(const Project& project) { tables_.Reset(project); }
    void AddDatasetLists(const Dataset& dataset) { tables_.Add(dataset); }
    void RemoveDatasetLists(int32_t k) { tables_.Remove(k); }
    void MarkDirty(int32_t k, int first, int last) { tables_.MarkDirty(k, first, last); }
    DatasetListTables& Tables() { return tables_; }
    const DatasetListTables& Tables() const { return tables_; }

    const ViewingOptions& Options() const { return options_; }

    // Colour tables (red, green, blue, alpha as bytes / 255), refilled by UpdateColours.
    GLfloat backgroundColour[4] = {}, xAxisColour[4] = {}, yAxisColour[4] = {}, zAxisColour[4] = {},
            mapsColour[4] = {}, nodeColour[4] = {}, wireColour[4] = {}, generatorColour[4] = {},
            loadColour[4] = {}, selectionColour[4] = {}, currentAmplitudeColour[4] = {},
            currentPhaseColour[4] = {}, patternColour[4] = {};
    // RGB copies for unlit drawing with glColor3fv.
    GLfloat xAxisColour3[3] = {}, yAxisColour3[3] = {}, zAxisColour3[3] = {}, mapsColour3[3] = {},
            patternColour3[3] = {};

    // Lights: both directional (w = 0), fixed in world coordinates.
    GLfloat lightAmbient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    GLfloat lightDiffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    GLfloat lightSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GLfloat light0Position[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    GLfloat light1Position[4] = {-1.0f, -1.0f, -1.0f, 0.0f};

    double fieldOfView = 45.0;
    double nearPlane = 0.01;
    double farPlane = 100.0;

    // The eight shared lists, consecutive from one glGenLists(8), in this order.
    GLuint axes3DList = 0, map3DList = 0, dbMap3DList = 0, map2DList = 0, dbMap2DList = 0,
           xOyAxesList = 0, yOzAxesList = 0, zOxAxesList = 0;

private:
    uint32_t Generate(int count) override;
    void Delete(uint32_t first, int count) override;

    const ViewingOptions& options_;
    DatasetListTables tables_;
    bool initialised_ = false;
};
