#include "model/Project.h"

Dataset MakeDefaultDipoleDataset() {
    Dataset d;
    d.nodes.SetSize(0);
    Node n1;
    n1.x = 0.2;
    n1.y = 0.1;
    n1.z = 0.25;
    Node n2 = n1;
    n2.z = -0.25;
    d.nodes.Append(n1);
    d.nodes.Append(n2);
    d.wires.SetSize(0);
    Wire w;
    w.node1 = 1;
    w.node2 = 2;
    w.segments = 0;
    d.wires.Append(w);
    d.generators.SetSize(0);
    Generator g;
    g.wire = 1;
    g.position = 0.5;
    g.voltage = 1;
    g.phase = 0;
    d.generators.Append(g);
    d.loads.SetSize(0);
    return d;
}

void Project::ResetToNew() {
    // Emptied and freed (not only resized to 0), so the results of large datasets of the
    // previous document do not linger in the array's slack.
    ClearDatasets();
    AppendDataset(MakeDefaultDipoleDataset());
    extensionChunks.clear();
    referenceImpedance = 50.0;
}
