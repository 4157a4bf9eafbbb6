#pragma once
// Texture coordinates from an image map's projection. LightWave objects
// store no u and v for their image maps, only a projection (planar,
// cylindrical or spherical), an axis and a centre per surface; these give
// every corner of every textured polygon its u and v.

class Mesh3D;

// Heading (radians) of a direction about the y axis; y takes no part.
double LightWaveHeading(double x, double y, double z);
// Heading and pitch (radians above the xz plane) of a direction.
void LightWaveHeadingPitch(double x, double y, double z, double& heading, double& pitch);

// Sets u and v of every corner of every polygon whose surface is textured,
// from the corner's point less the surface's texture centre. Projections
// other than 0..2 leave u and v alone; a spherical projection with an axis
// other than 0..2 is an internal error (the program stops).
void GenerateTextureUV(Mesh3D& mesh);
