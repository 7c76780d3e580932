// The drawing of each kind of view, after Render has set up projection, camera and lights.
#include <GL/gl.h>

#include "view/DatasetListTable.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

void TheGLCanvas::DrawAntennaView() {
    const ViewingOptions& o = project_.viewingOptions;
    const DatasetListTable& table = context_->Tables().At(host_.CurrentDataset());
    const GLfloat scale = static_cast<GLfloat>(o.antennaScale);
    glScalef(scale, scale, scale);
    if (o.showNodes) glCallList(table.Slot(kSlotNodes).list);
    if (o.showWires) glCallList(table.Slot(kSlotWires).list);
    if (o.showGenerators) glCallList(table.Slot(kSlotGenerators).list);
    if (o.showLoads) glCallList(table.Slot(kSlotLoads).list);
}

// The segmented antenna with its currents (slots 5 to 10) comes with the antenna drawing.
void TheGLCanvas::DrawSegmentsView() {}

// Pattern surfaces, cuts and maps come with the pattern drawing.
void TheGLCanvas::DrawPattern3DView() {}
void TheGLCanvas::DrawThreePlanesView() {}
void TheGLCanvas::DrawSinglePlaneView() {}
