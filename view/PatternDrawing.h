// Display lists of the radiation patterns: the lit 3D surface, its three cuts placed in space,
// the flat 2D curves of the plane views, and the polar grids ("maps") behind them.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "model/Dataset.h"
#include "view/DatasetListTable.h"
#include "view/PatternGeometry.h"

class TheGLContext;

// Compiles the surface slot of a 3D pattern view and clears its flag.
void BuildPatternSurface(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                         const PatternView& view);

// For a 3D pattern view: its three cut slots, lit, each in the colour of the axis normal to its
// plane, at the 3D maximum. For a three-plane view: the quantity's three 2D curve slots, unlit
// in the pattern colour, at the 2D maximum. Clears the flags of the slots it fills.
void BuildPatternCuts(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      const PatternView& view);

// A polar grid: circles of the given radii and four diameters. Lit with the maps material in
// 3D, unlit in the maps colour in 2D.
void CompileMap(const TheGLContext& context, GLuint list, const std::vector<double>& radii,
                bool lit);
