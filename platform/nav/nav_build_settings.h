#pragma once
// How the walkable mesh is voxelised. One agent type (id 0) is built; its
// size is the crowd's standard character.
#include <cstdint>

namespace engine {

struct NavMeshBuildSettings {
  float agentRadius = 0.5f;          // m; walkable ground is eroded this far from walls and obstacles
  float agentHeight = 2.f;           // m; lower ceilings are not walkable
  float agentClimb = 0.4f;           // m; highest step walked up without a slope
  float agentSlope = 45.f;           // degrees; steeper ground is not walkable
  float cellSize = 0.25f;            // m; voxel width (half the radius keeps the erosion exact)
  float cellHeight = 0.1f;           // m; voxel height (the mesh lies up to this much above the ground)
  int tileSize = 128;                // voxels per tile side (32 m at the default cell size)
  float minRegionArea = 2.f;         // m²; smaller isolated islands are dropped
  float mergeRegionArea = 25.f;      // m²; smaller regions merge into a neighbour
  float maxEdgeLength = 12.f;        // m; longer outline edges are split
  float maxEdgeError = 1.3f;         // voxels; outline simplification tolerance
  float detailSampleDistance = 6.f;  // voxels; height-detail sample spacing
  float detailMaxError = 1.f;        // voxel heights; height-detail tolerance
  int buildThreads = 0;              // 0: one per hardware thread
};

// What the last build produced.
struct NavMeshBuildReport {
  int inputTriangles = 0;
  int tiles = 0;  // tiles holding polygons
  int polygons = 0;
  int errors = 0;  // tiles that failed to build (logged)
};

}  // namespace engine
