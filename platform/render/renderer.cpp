#include "platform/render/renderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>

#include "imgui.h"
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/debug/debug_draw.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/light.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/primitive_mesh.h"
#include "platform/graphics/render_registry.h"
#include "platform/graphics/shadow_caster_cache.h"
#include "platform/jobs/jobs.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/render/gl.h"
#include "platform/render/window.h"
#include "platform/ui/screen_text.h"
#include "platform/ui/text_mesh.h"
#include "platform/ui/ui_registry.h"

namespace engine {
namespace {

// Shaders are built in variants by defines put before them: SHADOWS (the sun's
// shadow map is on) and SPECIAL (emissive, water and glass surfaces). A
// software rasteriser runs both sides of a branch for a whole block of pixels,
// so matte surfaces, nearly all of the picture, get a program without the
// water and glass terms, and a frame without shadows one without the lookup.

// Shared by the mesh and figure vertex shaders: what the lighting needs.
const char* kLitVertexOutputs = R"(
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
#if SHADOWS
out vec3 vShadow;  // the point in the shadow map's texture space, lifted off the surface
#endif
flat out int vSurface;
void emit(vec3 world, vec3 normal, vec4 color, int surface) {
  vNormal = normal;
  vWorld = world;
  vColor = color;
  vSurface = surface;
#if SHADOWS
  float l = length(normal);
  vec3 n = l > 1e-12 ? normal / l : vec3(0.0);
  vShadow = (uShadowMatrix * vec4(world + n * 0.06, 1.0)).xyz * 0.5 + 0.5;
#endif
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// Lighting shared by every lit surface: the sun (with its shadow map near the
// camera), the sky's ambient light, the surfaces' own looks, and the fog.
const char* kLighting = R"(
uniform vec3 uTowardsSun;
uniform vec3 uSunColor;
uniform vec3 uCamera;
uniform vec3 uFogColor;
uniform vec3 uZenith;
uniform float uFogDensity;
uniform float uTime;
uniform sampler2DShadow uShadowMap;
uniform vec3 uShadowCentre;
uniform float uShadowRadius;
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
#if SHADOWS
in vec3 vShadow;
#endif
flat in int vSurface;
out vec4 fragColor;

float sunShadow(vec3 world) {
#if SHADOWS
  vec3 q = vShadow;
  if (q.x <= 0.0 || q.x >= 1.0 || q.y <= 0.0 || q.y >= 1.0 || q.z >= 1.0) return 1.0;
  float s = texture(uShadowMap, vec3(q.xy, q.z - 0.0008));
  // Faded out towards the edge of the covered ground, where blob shadows take over.
  float edge = clamp((length(world.xz - uShadowCentre.xz) / uShadowRadius - 0.75) / 0.2, 0.0, 1.0);
  return mix(s, 1.0, edge);
#else
  return 1.0;
#endif
}

#if SPECIAL
vec3 skyColour(vec3 dir) {
  float up = clamp(dir.y, 0.0, 1.0);
  return mix(uFogColor, uZenith, pow(up, 0.55));
}
#endif

// surface: 0 matte, 1 emissive, 2 water, 3 glass.
vec3 shade(vec3 base, vec3 n, vec3 world, int surface) {
  vec3 toEye = uCamera - world;
  float dist = length(toEye);
  float shadow = sunShadow(world);
  vec3 c;
#if SPECIAL
  toEye /= max(dist, 1e-4);
  if (surface == 1) {
    c = base;
  } else if (surface >= 2) {
    if (surface == 2 && n.y > 0.5) {
      // Ripples: a few travelling waves bend the normal.
      vec2 p = world.xz;
      float t = uTime;
      vec2 g = vec2(0.0);
      g += vec2(0.8, 0.6) * cos(dot(p, vec2(0.8, 0.6)) * 0.9 + t * 1.3) * 0.09;
      g += vec2(-0.5, 0.86) * cos(dot(p, vec2(-0.5, 0.86)) * 1.7 + t * 1.9) * 0.06;
      g += vec2(0.95, -0.3) * cos(dot(p, vec2(0.95, -0.3)) * 3.1 + t * 2.6) * 0.035;
      n = normalize(vec3(-g.x, 1.0, -g.y));
    }
    vec3 r = reflect(-toEye, n);
    float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, toEye), 0.0), 5.0);
    vec3 body = base * (0.35 + 0.45 * max(dot(n, uTowardsSun), 0.0) * shadow);
    c = mix(body, skyColour(r), clamp(fresnel * 0.85 + (surface == 2 ? 0.18 : 0.25), 0.0, 1.0));
    c += uSunColor * pow(max(dot(r, uTowardsSun), 0.0), surface == 2 ? 90.0 : 160.0) * shadow * 1.6;
  } else
#endif
  {
    float sun = max(dot(n, uTowardsSun), 0.0) * shadow;
    vec3 ambient = mix(vec3(0.20, 0.19, 0.18), uZenith * 0.45 + vec3(0.16), 0.5 + 0.5 * n.y);
    c = base * (ambient + uSunColor * sun);
  }
  float fog = 1.0 - exp(-dist * uFogDensity);
  return mix(c, uFogColor, fog * 0.9);
}

void main() {
  vec3 n = length(vNormal) > 1e-12 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
  fragColor = vec4(shade(vColor.rgb, n, vWorld, vSurface), 1.0);
}
)";

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  // Inverse transpose of rotation x scale without inverting: divide by the squared scale.
  vec3 s2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz),
                 dot(model[2].xyz, model[2].xyz));
  emit(world.xyz, mat3(model) * (aNormal / max(s2, vec3(1e-12))), iColor, int(iParams.x + 0.5));
}
)";

// People: each vertex follows one bone. Per figure the buffer texture holds
// its eleven bones (three rows of an affine matrix each) and its four colours.
// Corners are shared between the faces of a part, so a face's normal is its
// plane's, from the slope of the position across the pixels: the picture of
// flat faces at a third of the vertices, and llvmpipe's vertex work (on the
// calling thread) is what a crowd costs, its pixel work is spread over cores.
const char* kFigureVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aBoneSlot;
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
uniform samplerBuffer uBones;
uniform int uFirstInstance;
uniform vec3 uCamera;
uniform float uFogDensity;
uniform vec3 uShadowCentre;
uniform float uShadowRadius;
out vec3 vWorld;
flat out vec3 vColour;
out float vFog;
#if SHADOWS
out vec3 vShadow;  // of the surface itself; the fragment lifts it off along the normal
out float vEdge;   // 1 where the shadow map fades out towards its edge
#endif
void main() {
  int figure = (uFirstInstance + gl_InstanceID) * 37;
  int base = figure + int(aBoneSlot.x + 0.5) * 3;
  vec4 r0 = texelFetch(uBones, base), r1 = texelFetch(uBones, base + 1), r2 = texelFetch(uBones, base + 2);
  vec4 p = vec4(aPosition, 1.0);
  vec3 world = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
  vWorld = world;
  vColour = texelFetch(uBones, figure + 33 + int(aBoneSlot.y + 0.5)).rgb;
  vFog = (1.0 - exp(-length(uCamera - world) * uFogDensity)) * 0.9;
#if SHADOWS
  vShadow = (uShadowMatrix * vec4(world, 1.0)).xyz * 0.5 + 0.5;
  vEdge = clamp((length(world.xz - uShadowCentre.xz) / uShadowRadius - 0.75) / 0.2, 0.0, 1.0);
#endif
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* kFigureFragment = R"(
uniform vec3 uFogColor;
uniform vec3 uTowardsSun;
uniform vec3 uSunColor;
uniform vec3 uCamera;
uniform vec3 uZenith;
uniform mat4 uShadowMatrix;
uniform sampler2DShadow uShadowMap;
in vec3 vWorld;
flat in vec3 vColour;
in float vFog;
#if SHADOWS
in vec3 vShadow;
in float vEdge;
#endif
out vec4 fragColor;
void main() {
  // Only faces towards the camera are drawn, so the plane's normal is the one facing it.
  vec3 n = cross(dFdx(vWorld), dFdy(vWorld));
  float l = length(n);
  n = l > 1e-12 ? n / l : vec3(0.0, 1.0, 0.0);
  if (dot(n, uCamera - vWorld) < 0.0) n = -n;
  vec3 lit = vColour * mix(vec3(0.20, 0.19, 0.18), uZenith * 0.45 + vec3(0.16), 0.5 + 0.5 * n.y);
  vec3 sunlit = vColour * uSunColor * max(dot(n, uTowardsSun), 0.0);
  float shadow = 1.0;
#if SHADOWS
  vec3 q = vShadow + mat3(uShadowMatrix) * n * 0.03;  // 0.06 m off the surface, in texture space
  if (q.x > 0.0 && q.x < 1.0 && q.y > 0.0 && q.y < 1.0 && q.z < 1.0)
    shadow = mix(texture(uShadowMap, vec3(q.xy, q.z - 0.0008)), 1.0, vEdge);
#endif
  fragColor = vec4(mix(lit + sunlit * shadow, uFogColor, vFog), 1.0);
}
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// A kept shadow depth copied texel for texel into rectangles of this frame's
// map: all of it when the kept depth is new, else where the last frame's
// movers were drawn; this frame's movers are then drawn over it.
const char* kDepthCopyVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
void main() { gl_Position = vec4(aCorner, 0.0, 1.0); }
)";

const char* kDepthCopyFragment = R"(#version 330 core
uniform sampler2D uDepth;
void main() { gl_FragDepth = texelFetch(uDepth, ivec2(gl_FragCoord.xy), 0).r; }
)";

// Far people as pictures. The bake draws the fine figure, one pose seen from
// one side, into a cell of two textures: how much of each colour slot covers
// a texel (so the looks' colours are put in when drawn, and the texels filter
// and shrink into mipmaps like any picture) and the surface's normal in the
// picture's own axes (right, up, towards the viewer), lit when drawn.
const char* kPictureBakeVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aBoneSlot;
uniform samplerBuffer uBones;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uBack;
uniform vec3 uHalfSize;  // of the picture's frame: across, up, in depth
uniform float uCentreY;
out vec3 vPicture;  // the point in the picture's axes
flat out int vSlot;
void main() {
  int base = int(aBoneSlot.x + 0.5) * 3;
  vec4 r0 = texelFetch(uBones, base), r1 = texelFetch(uBones, base + 1), r2 = texelFetch(uBones, base + 2);
  vec4 p = vec4(aPosition, 1.0);
  vec3 q = vec3(dot(r0, p), dot(r1, p) - uCentreY, dot(r2, p));
  vPicture = vec3(dot(q, uRight), dot(q, uUp), dot(q, uBack));
  vSlot = int(aBoneSlot.y + 0.5);
  gl_Position = vec4(vPicture.x / uHalfSize.x, vPicture.y / uHalfSize.y, -vPicture.z / uHalfSize.z, 1.0);
}
)";

const char* kPictureBakeFragment = R"(#version 330 core
in vec3 vPicture;
flat in int vSlot;
layout(location = 0) out vec4 slots;
layout(location = 1) out vec4 normal;
void main() {
  vec4 w = vec4(0.0);
  w[vSlot] = 1.0;
  slots = w;
  // The face's plane, turned towards the viewer (+z): the nearest face is the one seen.
  vec3 n = cross(dFdx(vPicture), dFdy(vPicture));
  float l = length(n);
  n = l > 1e-12 ? n / l : vec3(0.0, 0.0, 1.0);
  if (n.z < 0.0) n = -n;
  normal = vec4(n * 0.5 + 0.5, 1.0);
}
)";

// A picture faces the camera, upright but tipped back as far as the camera
// looks down on it, like the bake's frame; the cell is the nearest side and
// height of the figure's pose.
const char* kPictureVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iFeet;   // feet x y z, height
layout(location = 2) in vec2 iPose;   // heading (radians), picture
layout(location = 3) in vec4 iTop;
layout(location = 4) in vec4 iLegs;
layout(location = 5) in vec4 iSkin;
layout(location = 6) in vec4 iShoes;
uniform mat4 uViewProjection;
uniform vec3 uCamera;
uniform float uFogDensity;
uniform vec4 uLayout;  // sides, elevations, elevation step (radians), rows
uniform vec3 uFrame;   // half width, half height, centre height of a picture (body heights)
out vec2 vUv;
flat out vec3 vRight;
flat out vec3 vUp;
flat out vec3 vBack;
flat out vec3 vColours[4];
out float vFog;
void main() {
  float h = iFeet.w;
  vec3 centre = iFeet.xyz + vec3(0.0, uFrame.z * h, 0.0);
  vec3 d = centre - uCamera;
  float across = length(d.xz);
  float yaw = across > 1e-4 ? atan(d.x, d.z) : 0.0;
  float down = atan(-d.y, max(across, 1e-4));
  float elevation = clamp(down, 0.0, (uLayout.y - 1.0) * uLayout.z);
  vec3 right = vec3(cos(yaw), 0.0, -sin(yaw));
  vec3 up = vec3(sin(elevation) * sin(yaw), cos(elevation), sin(elevation) * cos(yaw));
  vec3 back = cross(up, right);  // towards the camera
  // The nearest side alone: fading into the next one too doubles the texture
  // reads, and a crowd of pictures then takes markedly longer to rasterise.
  float turn = iPose.x - yaw;
  float side = mod(floor(turn / 6.2831853 * uLayout.x + 0.5), uLayout.x);
  float cell = floor(elevation / uLayout.z + 0.5);
  float row = iPose.y * uLayout.y + cell;
  // The cell was seen from its own height: a standing body foreshortens as
  // the cosine of the angle looked down at it, so stretch it to this one's.
  float stretch = cos(elevation) / cos(cell * uLayout.z);
  vec3 world = centre + (right * aCorner.x * uFrame.x + up * aCorner.y * uFrame.y * stretch) * h;
  vUv = vec2((side + aCorner.x * 0.5 + 0.5) / uLayout.x, (row + aCorner.y * 0.5 + 0.5) / uLayout.w);
  vRight = right;
  vUp = up;
  vBack = back;
  vColours[0] = iTop.rgb;
  vColours[1] = iLegs.rgb;
  vColours[2] = iSkin.rgb;
  vColours[3] = iShoes.rgb;
  vFog = (1.0 - exp(-length(uCamera - world) * uFogDensity)) * 0.9;
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* kPictureFragment = R"(#version 330 core
uniform sampler2D uSlots;
uniform sampler2D uNormals;
uniform vec3 uTowardsSun;
uniform vec3 uSunColor;
uniform vec3 uZenith;
uniform vec3 uFogColor;
in vec2 vUv;
flat in vec3 vRight;
flat in vec3 vUp;
flat in vec3 vBack;
flat in vec3 vColours[4];
in float vFog;
out vec4 fragColor;
void main() {
  // A mesh this small is drawn without blending, so a limb a pixel wide
  // stays whole: the finer of the mipmaps a pixel spans, and half covered is in.
  vec4 w = texture(uSlots, vUv, -1.0);
  float cover = w.x + w.y + w.z + w.w;
  if (cover < 0.5) discard;
  vec3 colour = (w.x * vColours[0] + w.y * vColours[1] + w.z * vColours[2] + w.w * vColours[3]) / cover;
  vec3 e = texture(uNormals, vUv, -1.0).xyz * 2.0 - 1.0;
  vec3 n = normalize(vRight * e.x + vUp * e.y + vBack * e.z + vec3(0.0, 1e-6, 0.0));
  vec3 ambient = mix(vec3(0.20, 0.19, 0.18), uZenith * 0.45 + vec3(0.16), 0.5 + 0.5 * n.y);
  vec3 c = colour * (ambient + uSunColor * max(dot(n, uTowardsSun), 0.0));
  fragColor = vec4(mix(c, uFogColor, vFog), 1.0);
}
)";

const char* kBlobVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iBlob;  // feet x y z, radius
uniform mat4 uViewProjection;
uniform vec3 uCamera;
uniform float uFogDensity;
out vec2 vCorner;
out float vFade;
void main() {
  vec3 world = iBlob.xyz + vec3(aCorner.x * iBlob.w, 0.03, aCorner.y * iBlob.w);
  vCorner = aCorner;
  vFade = exp(-length(world - uCamera) * uFogDensity);
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* kBlobFragment = R"(#version 330 core
in vec2 vCorner;
in float vFade;
out vec4 fragColor;
void main() {
  float a = 1.0 - smoothstep(0.25, 1.0, length(vCorner));
  fragColor = vec4(0.0, 0.0, 0.0, 0.42 * a * vFade);
}
)";

// The view ray of a pixel is linear across the screen, so the corners' rays
// are enough; the triangle's w is 1 everywhere, so they interpolate exactly.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInverseViewProjection;
out vec3 vRay;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vec4 a = uInverseViewProjection * vec4(p, -1.0, 1.0);
  vec4 b = uInverseViewProjection * vec4(p, 1.0, 1.0);
  vRay = b.xyz / b.w - a.xyz / a.w;
  // On the far plane: drawn after the world, it fills only what nothing covers.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec3 vRay;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uTowardsSun;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(vRay);
  float up = dir.y;
  vec3 c = up >= 0.0 ? mix(uHorizon, uZenith, pow(up, 0.55)) : uHorizon * (1.0 + 0.25 * up);
  float sun = max(dot(dir, uTowardsSun), 0.0);
  float s2 = sun * sun, s4 = s2 * s2, s12 = s4 * s4 * s4;
  c += vec3(1.0, 0.93, 0.75) * (pow(sun, 900.0) * 0.9 + s12 * 0.12);
  fragColor = vec4(c, 1.0);
}
)";

const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* kLineFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

GLuint compileShader(GLenum type, const char* source, std::string& error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint linkProgram(const char* vertex, const char* fragment, std::string& error) {
  const GLuint vs = compileShader(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader program does not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

struct Instance {
  glm::mat4 model;
  Vec4 color;
  Vec4 params{0.f};  // x: the surface
};

constexpr int kTexelsPerFigure = kFigureBoneCount * 3 + 4;  // bones, then colours

// A far person drawn as a picture: 40 bytes, no bones.
struct PictureInstance {
  Vec4 feet;              // xyz, and the height
  Vec2 pose;              // heading (radians), picture
  std::uint32_t colours[4];  // top, legs, skin, shoes as RGBA8
};

// Pixels of one picture in the atlas: about as many as a grown-up is tall
// where the pictures take over from the fine mesh.
constexpr int kPictureCellWidth = 42, kPictureCellHeight = 64;

// The meshes of a figure, nearest first.
enum FigureLevel { kFine, kMedium, kCoarse, kDistant, kFigureLevels };

// This frame's figures are laid out in groups so that each pass draws one run:
// the colour passes each level's, the shadow pass the near casters (coarse) and
// the rest (distant: from 12 m their shadows are a few texels). Figures in view
// that the shadow map does not cover get a blob under their feet instead.
enum FigureGroup {
  kFineLit,       // fine, no shadow of its own
  kFineShadowed,  // fine, casting
  kNearShadowOnly,  // out of view but near, casting into it
  kMediumLit,
  kMediumShadowed,
  kShadowOnly,  // out of view and farther
  kCoarseShadowed,
  kCoarseLit,
  kDistantLit,
  kFigureGroups
};

struct GpuFigureVertex {
  Vec3 position;
  Vec2 boneSlot;
};

// Six planes (inward normals, distance) of a view-projection's frustum.
struct Frustum {
  std::array<Vec4, 6> planes;
  explicit Frustum(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (Vec4& p : planes) p /= glm::length(Vec3(p));
  }
  bool sees(const Vec3& c, float r) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

struct LineVertex {
  Vec3 position;
  Vec4 color;
};

// One shape on the GPU with its per-instance buffer.
struct GpuMesh {
  GLuint vao = 0, vertices = 0, indices = 0, instances = 0;
  GLsizei indexCount = 0;

  void upload(const MeshData& data) {
    if (!vao) {
      glGenVertexArrays(1, &vao);
      glGenBuffers(1, &vertices);
      glGenBuffers(1, &indices);
      glGenBuffers(1, &instances);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
    indexCount = static_cast<GLsizei>(data.indices.size());
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (int c = 0; c < 6; ++c) {
      glEnableVertexAttribArray(2 + c);
      glVertexAttribDivisor(2 + c, 1);
    }
    pointInstances(0);
    glBindVertexArray(0);
  }

  // The instance attributes at the instance `first` of the buffer (bound with the VAO).
  void pointInstances(std::size_t first) {
    for (int c = 0; c < 6; ++c) {
      const std::size_t at = first * sizeof(Instance) + (c < 4    ? sizeof(Vec4) * c
                                                         : c == 4 ? offsetof(Instance, color)
                                                                  : offsetof(Instance, params));
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(at));
    }
  }

  // This frame's instances of every pass in a new buffer: refilling the one
  // the last draws read would make the driver wait for them first.
  void uploadInstances(const std::vector<Instance>& all) {
    if (all.empty() || indexCount == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(Instance)), all.data(),
                 GL_STREAM_DRAW);
  }

  void drawRange(std::size_t first, std::size_t count) {
    if (count == 0 || indexCount == 0) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    pointInstances(first);
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
  }

  void release() {
    if (!vao) return;
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
    glDeleteBuffers(1, &instances);
    glDeleteVertexArrays(1, &vao);
    vao = 0;
  }
};

// The view draws a shape's instances in three runs: upright matte things
// (nearest first), then the matte ground they stand on (so what covers it is
// never shaded under it), then the emissive, water and glass surfaces.
enum ViewRun : int { kUpright, kGround, kSpecial, kViewRuns };

// One shape's instances of a frame: the view's runs, the shadow casters drawn
// this frame and, when the kept shadow depth is drawn anew, the casters
// standing still; uploaded together.
struct Batch {
  GpuMesh gpu;
  std::array<std::vector<Instance>, kViewRuns> view;
  std::vector<Instance> casters;
  std::vector<Instance> keptCasters;
  std::vector<Instance> all;
  // Where each run, the casters and the kept casters start in `all`.
  std::array<std::size_t, kViewRuns + 2> first{};

  void clear() {
    for (auto& v : view) v.clear();
    casters.clear();
    keptCasters.clear();
  }
  void upload() {
    all.clear();
    for (int r = 0; r < kViewRuns; ++r) {
      first[r] = all.size();
      all.insert(all.end(), view[r].begin(), view[r].end());
    }
    first[kViewRuns] = all.size();
    all.insert(all.end(), casters.begin(), casters.end());
    first[kViewRuns + 1] = all.size();
    all.insert(all.end(), keptCasters.begin(), keptCasters.end());
    gpu.uploadInstances(all);
  }
  void drawRun(int r) { gpu.drawRange(first[r], view[r].size()); }
  void drawCasters() { gpu.drawRange(first[kViewRuns], casters.size()); }
  void drawKeptCasters() { gpu.drawRange(first[kViewRuns + 1], keptCasters.size()); }
};

constexpr int kPrimitiveCount = static_cast<int>(PrimitiveShape::Mesh);
// The three rows of a bone matrix that matter, as buffer texels; returns the texel after them.
Vec4* writeBoneRows(Vec4* out, const glm::mat4& m) {
  out[0] = Vec4(m[0][0], m[1][0], m[2][0], m[3][0]);
  out[1] = Vec4(m[0][1], m[1][1], m[2][1], m[3][1]);
  out[2] = Vec4(m[0][2], m[1][2], m[2][2], m[3][2]);
  return out + 3;
}

std::uint32_t packColour(const Color& c) {
  const auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a) << 24;
}

// Segments round the round shapes: a crowd is thousands of capsules, so few.
constexpr int kRoundSegments = 12;

Vec4 toVec4(const Color& c) { return Vec4(c.r, c.g, c.b, c.a); }

Vec2 pivotOf(TextAnchor a) {
  const int i = static_cast<int>(a);
  return Vec2(0.5f * static_cast<float>(i % 3), 0.5f * static_cast<float>(i / 3));
}

}  // namespace

struct Renderer::Impl {
  // Lit programs by [shadows][special surfaces]; figures are all matte.
  GLuint meshPrograms[2][2] = {}, figurePrograms[2] = {};
  GLuint lineProgram = 0, meshDepthProgram = 0, figureDepthProgram = 0, blobProgram = 0, skyProgram = 0;
  GLuint depthCopyProgram = 0;
  GLint lineViewProjection = -1;
  std::array<Batch, kPrimitiveCount> primitives;
  struct MeshEntry {
    std::weak_ptr<const TriangleMesh> source;
    Batch batch;
    Vec3 centre{0.f};    // of its bounds, local
    float radius = 0.f;  // of its bounds, local
  };
  // Triangle meshes by address; the weak pointer tells a new mesh at a reused address apart.
  std::unordered_map<const TriangleMesh*, MeshEntry> meshes;
  GLuint lineVao = 0, lineBuffer = 0;
  std::vector<LineVertex> lineVertices;
  glm::mat4 viewProjection{1.f};

  // People.
  GLuint figureVao = 0, figureVertices = 0, figureIndices = 0, boneBuffer = 0, boneTexture = 0;
  // The figure's levels of detail (FigureLevel): index counts and where their indices start.
  std::array<GLsizei, kFigureLevels> figureIndexCount{};
  std::array<std::size_t, kFigureLevels> figureIndexStart{};
  std::size_t figureCount = 0;
  std::vector<Vec4> boneTexels;
  // This frame's figures by pass (see drawWorld) and all of them in that order.
  std::array<std::vector<const FigureRenderer*>, kFigureGroups> figureGroups;
  std::vector<const FigureRenderer*> figureOrder;
  GLuint blobVao = 0, blobCorners = 0, blobInstances = 0;
  std::vector<Vec4> blobs;
  // Far people as pictures: the atlas made at start-up (colour slots and
  // normals), its program, and this frame's instances.
  GLuint pictureProgram = 0, pictureVao = 0, pictureInstances = 0;
  GLuint pictureSlots = 0, pictureNormals = 0;
  std::vector<const FigureRenderer*> pictureFigures;
  std::vector<PictureInstance> pictures;

  // The sun's shadow maps: one for the window's view, one for camera
  // pictures (smaller), so neither is made anew every frame. Each keeps the
  // depth of the casters that stand still (see ShadowCasterCache) apart.
  struct ShadowMap {
    GLuint framebuffer = 0, texture = 0;
    GLuint keptFramebuffer = 0, keptTexture = 0;
    int size = 0;
    // Where the last frame drew movers over the kept depth: rectangles of the
    // map (min x, min y, max x, max y, from -1 to 1).
    std::vector<Vec4> moved;
  };
  std::array<ShadowMap, ShadowCasterCache::kMaps> shadowMaps;
  ShadowCasterCache shadowCasters;
  // This frame's casters inside the shadow map, in the order given to
  // shadowCasters, with their bounding spheres (centre, radius).
  struct PendingCaster {
    Batch* batch;
    Instance instance;
    Vec4 sphere;
  };
  std::vector<PendingCaster> pendingCasters;
  std::vector<Vec4> moverSpheres;  // this frame's movers in the map: centre, radius
  GLuint copyVao = 0, copyCorners = 0;
  std::vector<Vec2> copyVertices;
  glm::mat4 shadowMatrix{1.f};
  GLuint skyVao = 0;

  ~Impl() {
    for (auto& p : primitives) p.gpu.release();
    for (auto& [_, m] : meshes) m.batch.gpu.release();
    if (lineVao) {
      glDeleteBuffers(1, &lineBuffer);
      glDeleteVertexArrays(1, &lineVao);
    }
    if (figureVao) {
      const GLuint buffers[] = {figureVertices, figureIndices, boneBuffer, blobCorners, blobInstances};
      glDeleteBuffers(5, buffers);
      glDeleteTextures(1, &boneTexture);
      glDeleteVertexArrays(1, &figureVao);
      glDeleteVertexArrays(1, &blobVao);
    }
    if (skyVao) glDeleteVertexArrays(1, &skyVao);
    if (copyVao) {
      glDeleteBuffers(1, &copyCorners);
      glDeleteVertexArrays(1, &copyVao);
    }
    if (pictureVao) {
      glDeleteBuffers(1, &pictureInstances);
      glDeleteVertexArrays(1, &pictureVao);
      const GLuint textures[] = {pictureSlots, pictureNormals};
      glDeleteTextures(2, textures);
    }
    for (ShadowMap& m : shadowMaps) releaseShadowMap(m);
    for (GLuint p : {meshPrograms[0][0], meshPrograms[0][1], meshPrograms[1][0], meshPrograms[1][1],
                     figurePrograms[0], figurePrograms[1], lineProgram, meshDepthProgram, figureDepthProgram,
                     blobProgram, skyProgram, pictureProgram, depthCopyProgram})
      if (p) glDeleteProgram(p);
  }

  static void releaseShadowMap(ShadowMap& m) {
    const GLuint framebuffers[] = {m.framebuffer, m.keptFramebuffer};
    const GLuint textures[] = {m.texture, m.keptTexture};
    for (int i = 0; i < 2; ++i) {
      if (framebuffers[i]) glDeleteFramebuffers(1, &framebuffers[i]);
      if (textures[i]) glDeleteTextures(1, &textures[i]);
    }
    m = {};
  }

  // A depth texture of `size` pixels a side and its framebuffer; false when
  // the driver refuses it. `compare`: read as a shadow map rather than texel by texel.
  static bool makeDepthTarget(GLuint& framebuffer, GLuint& texture, int size, bool compare) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glBindTexture(GL_TEXTURE_2D, 0);
    return ok;
  }

  // The map and its kept depth at `size` texels a side; false (and none) when the driver refuses them.
  static bool ensureShadowMap(ShadowMap& m, int size) {
    if (size == m.size && m.framebuffer) return true;
    releaseShadowMap(m);
    if (!makeDepthTarget(m.framebuffer, m.texture, size, true) ||
        !makeDepthTarget(m.keptFramebuffer, m.keptTexture, size, false)) {
      releaseShadowMap(m);
      return false;
    }
    m.size = size;
    return true;
  }

  MeshEntry& meshEntry(const std::shared_ptr<const TriangleMesh>& mesh) {
    MeshEntry& e = meshes[mesh.get()];
    if (e.source.lock() != mesh) {
      e.source = mesh;
      e.batch.gpu.upload(flatShadedMesh(*mesh));
      const BoundingBox b = mesh->bounds();
      e.centre = b.empty() ? Vec3(0.f) : b.center();
      e.radius = b.empty() ? 0.f : glm::length(b.extent()) * 0.5f;
    }
    return e;
  }

  void setupFigures() {
    std::vector<GpuFigureVertex> verts;
    std::vector<std::uint32_t> indices;
    int lod = 0;
    for (const auto* mesh : {&figureMesh(), &mediumFigureMesh(), &coarseFigureMesh(), &distantFigureMesh()}) {
      const IndexedFigureMesh m = indexFigureMesh(*mesh);
      const auto first = static_cast<std::uint32_t>(verts.size());
      for (const FigureVertex& v : m.vertices)
        verts.push_back({v.position, Vec2(static_cast<float>(v.bone), static_cast<float>(v.slot))});
      figureIndexStart[lod] = indices.size();
      figureIndexCount[lod] = static_cast<GLsizei>(m.indices.size());
      for (const std::uint32_t i : m.indices) indices.push_back(first + i);
      ++lod;
    }
    glGenVertexArrays(1, &figureVao);
    glGenBuffers(1, &figureVertices);
    glGenBuffers(1, &figureIndices);
    glGenBuffers(1, &boneBuffer);
    glGenTextures(1, &boneTexture);
    glBindVertexArray(figureVao);
    glBindBuffer(GL_ARRAY_BUFFER, figureVertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(GpuFigureVertex)),
                 verts.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, figureIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuFigureVertex),
                          reinterpret_cast<void*>(offsetof(GpuFigureVertex, position)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuFigureVertex),
                          reinterpret_cast<void*>(offsetof(GpuFigureVertex, boneSlot)));
    glBindVertexArray(0);

    constexpr float kCorners[] = {-1.f, -1.f, 1.f, -1.f, 1.f, 1.f, -1.f, -1.f, 1.f, 1.f, -1.f, 1.f};
    glGenVertexArrays(1, &blobVao);
    glGenBuffers(1, &blobCorners);
    glGenBuffers(1, &blobInstances);
    glBindVertexArray(blobVao);
    glBindBuffer(GL_ARRAY_BUFFER, blobCorners);
    glBufferData(GL_ARRAY_BUFFER, sizeof kCorners, kCorners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, blobInstances);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vec4), nullptr);
    glVertexAttribDivisor(1, 1);
    glBindVertexArray(0);

    // Pictures: the blob's corners again, and their instances.
    glGenVertexArrays(1, &pictureVao);
    glGenBuffers(1, &pictureInstances);
    glBindVertexArray(pictureVao);
    glBindBuffer(GL_ARRAY_BUFFER, blobCorners);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, pictureInstances);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(PictureInstance),
                          reinterpret_cast<void*>(offsetof(PictureInstance, feet)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(PictureInstance),
                          reinterpret_cast<void*>(offsetof(PictureInstance, pose)));
    glVertexAttribDivisor(2, 1);
    for (GLuint c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(3 + c);
      glVertexAttribPointer(3 + c, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(PictureInstance),
                            reinterpret_cast<void*>(offsetof(PictureInstance, colours) + c * 4));
      glVertexAttribDivisor(3 + c, 1);
    }
    glBindVertexArray(0);
  }

  // Every pose of FigurePictures from every side and height, drawn with the
  // fine mesh into the atlas; false when the driver cannot (then far people
  // keep their meshes).
  bool bakePictures(std::string& error) {
    using P = FigurePictures;
    const int width = P::kSides * kPictureCellWidth;
    const int height = P::kPoses * P::kElevations * kPictureCellHeight;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
      error = "the people's picture atlas is larger than the driver's textures";
      return false;
    }
    std::string compileError;
    const GLuint bake = linkProgram(kPictureBakeVertex, kPictureBakeFragment, compileError);
    if (!bake) {
      error = compileError;
      return false;
    }
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (const GLuint t : textures) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLuint depth = 0, framebuffer = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[1], 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, attachments);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      // Nothing covers the texels round a figure; their normal faces the viewer,
      // so the edges of the shrunken pictures stay lit like their middles.
      const float noSlots[] = {0.f, 0.f, 0.f, 0.f}, towardsViewer[] = {0.5f, 0.5f, 1.f, 0.f};
      glClearBufferfv(GL_COLOR, 0, noSlots);
      glClearBufferfv(GL_COLOR, 1, towardsViewer);
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDisable(GL_CULL_FACE);
      glUseProgram(bake);
      glUniform3f(glGetUniformLocation(bake, "uHalfSize"), P::kHalfWidth, P::kHalfHeight, 1.2f);
      glUniform1f(glGetUniformLocation(bake, "uCentreY"), P::kCentreY);
      glUniform1i(glGetUniformLocation(bake, "uBones"), 1);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_BUFFER, boneTexture);
      glBindVertexArray(figureVao);
      std::vector<Vec4> texels(kFigureBoneCount * 3);
      FigureBones bones;
      for (int pose = 0; pose < P::kPoses; ++pose) {
        const FigurePose figurePose = P::pose(pose);
        for (int side = 0; side < P::kSides; ++side) {
          const float yaw = 2.f * 3.14159265f * static_cast<float>(side) / static_cast<float>(P::kSides);
          figureBones(figurePose, glm::rotate(glm::mat4(1.f), yaw, Vec3(0.f, 1.f, 0.f)), 1.f, bones);
          Vec4* out = texels.data();
          for (const glm::mat4& b : bones) out = writeBoneRows(out, b);
          glBindBuffer(GL_TEXTURE_BUFFER, boneBuffer);
          glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(texels.size() * sizeof(Vec4)), texels.data(),
                       GL_STREAM_DRAW);
          glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, boneBuffer);
          for (int e = 0; e < P::kElevations; ++e) {
            const float down = P::kElevationStep * static_cast<float>(e);
            // Looking along +Z and down by `down`, as the drawn pictures' frames do.
            const Vec3 right(1.f, 0.f, 0.f), up(0.f, std::cos(down), std::sin(down)),
                back(0.f, std::sin(down), -std::cos(down));
            glUniform3f(glGetUniformLocation(bake, "uRight"), right.x, right.y, right.z);
            glUniform3f(glGetUniformLocation(bake, "uUp"), up.x, up.y, up.z);
            glUniform3f(glGetUniformLocation(bake, "uBack"), back.x, back.y, back.z);
            const int row = pose * P::kElevations + e;
            glViewport(side * kPictureCellWidth, row * kPictureCellHeight, kPictureCellWidth, kPictureCellHeight);
            glDrawElements(GL_TRIANGLES, figureIndexCount[kFine], GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(figureIndexStart[kFine] * sizeof(std::uint32_t)));
          }
        }
      }
      glBindVertexArray(0);
      glBindBuffer(GL_TEXTURE_BUFFER, 0);
      glBindTexture(GL_TEXTURE_BUFFER, 0);
      glActiveTexture(GL_TEXTURE0);
      for (const GLuint t : textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glGenerateMipmap(GL_TEXTURE_2D);
      }
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteProgram(bake);
    if (!complete) {
      glDeleteTextures(2, textures);
      error = "the people's picture atlas cannot be drawn into";
      return false;
    }
    pictureSlots = textures[0];
    pictureNormals = textures[1];
    return true;
  }

  // This frame's figures (bones and colours) to the GPU, in a new buffer so
  // the driver need not wait for the draws reading the last one.
  void uploadFigures() {
    glBindBuffer(GL_TEXTURE_BUFFER, boneBuffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(boneTexels.size() * sizeof(Vec4)),
                 boneTexels.data(), GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, boneTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, boneBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
  }

  // Figures first .. first + count of this frame's list, in the fine (0) or coarse (1) mesh.
  void drawFigures(GLuint program, std::size_t first, std::size_t count, int lod) {
    if (count == 0) return;
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, boneTexture);
    glUniform1i(glGetUniformLocation(program, "uBones"), 1);
    glUniform1i(glGetUniformLocation(program, "uFirstInstance"), static_cast<GLint>(first));
    glBindVertexArray(figureVao);
    glDrawElementsInstanced(GL_TRIANGLES, figureIndexCount[lod], GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(figureIndexStart[lod] * sizeof(std::uint32_t)),
                            static_cast<GLsizei>(count));
    glActiveTexture(GL_TEXTURE0);
  }
};

namespace {

void setMatrix(GLuint program, const char* name, const glm::mat4& m) {
  glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, &m[0][0]);
}
void setVec3(GLuint program, const char* name, const Vec3& v) {
  glUniform3f(glGetUniformLocation(program, name), v.x, v.y, v.z);
}

// Maps the part of the viewport inside a target of `target` pixels (none:
// all of it) onto the whole clip space, for culling to what can show.
glm::mat4 visiblePart(const GLint viewport[4], Vec2 target) {
  if (target.x <= 0.f || target.y <= 0.f || viewport[2] <= 0 || viewport[3] <= 0) return glm::mat4(1.f);
  glm::mat4 m(1.f);
  for (int a = 0; a < 2; ++a) {
    const float at = static_cast<float>(viewport[a]), extent = static_cast<float>(viewport[a + 2]);
    const float lo = 2.f * (std::max(0.f, at) - at) / extent - 1.f;
    const float hi = 2.f * (std::min(target[a], at + extent) - at) / extent - 1.f;
    if (hi <= lo) continue;
    m[a][a] = 2.f / (hi - lo);
    m[3][a] = -(hi + lo) / (hi - lo);
  }
  return m;
}

// The sphere round a renderer's unit shape after its matrix.
void boundingSphere(const glm::mat4& m, const Vec3& centre, float radius, Vec3& c, float& r) {
  c = Vec3(m * Vec4(centre, 1.f));
  const float sx = glm::length(Vec3(m[0])), sy = glm::length(Vec3(m[1])), sz = glm::length(Vec3(m[2]));
  r = radius * std::max({sx, sy, sz});
}

}  // namespace

Renderer::Renderer(Window& window, std::unique_ptr<Impl> impl) : window_(window), impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create(Window& window, std::string& error) {
  auto impl = std::make_unique<Impl>();
  for (int shadows = 0; shadows < 2; ++shadows) {
    for (int special = 0; special < 2; ++special) {
      const std::string head = std::string("#version 330 core\n#define SHADOWS ") + (shadows ? "1" : "0") +
                               "\n#define SPECIAL " + (special ? "1" : "0") + "\n";
      const std::string vertex = head + kLitVertexOutputs;
      const std::string fragment = head + kLighting;
      const GLuint mesh = linkProgram((vertex + kMeshVertex).c_str(), fragment.c_str(), error);
      if (!mesh) return nullptr;
      impl->meshPrograms[shadows][special] = mesh;
      if (special) continue;
      const GLuint figure =
          linkProgram((head + kFigureVertex).c_str(), (head + kFigureFragment).c_str(), error);
      if (!figure) return nullptr;
      impl->figurePrograms[shadows] = figure;
    }
  }
  // Depth only: the shadow variants' vertex stage with an empty fragment stage.
  const std::string depthHead = "#version 330 core\n#define SHADOWS 0\n";
  impl->meshDepthProgram =
      linkProgram((depthHead + kLitVertexOutputs + kMeshVertex).c_str(), kDepthFragment, error);
  if (!impl->meshDepthProgram) return nullptr;
  impl->figureDepthProgram = linkProgram((depthHead + kFigureVertex).c_str(), kDepthFragment, error);
  if (!impl->figureDepthProgram) return nullptr;
  impl->depthCopyProgram = linkProgram(kDepthCopyVertex, kDepthCopyFragment, error);
  if (!impl->depthCopyProgram) return nullptr;
  impl->blobProgram = linkProgram(kBlobVertex, kBlobFragment, error);
  if (!impl->blobProgram) return nullptr;
  impl->skyProgram = linkProgram(kSkyVertex, kSkyFragment, error);
  if (!impl->skyProgram) return nullptr;
  impl->lineProgram = linkProgram(kLineVertex, kLineFragment, error);
  if (!impl->lineProgram) return nullptr;
  impl->lineViewProjection = glGetUniformLocation(impl->lineProgram, "uViewProjection");
  for (int s = 0; s < kPrimitiveCount; ++s)
    impl->primitives[s].gpu.upload(primitiveMesh(static_cast<PrimitiveShape>(s), kRoundSegments));
  impl->setupFigures();
  impl->pictureProgram = linkProgram(kPictureVertex, kPictureFragment, error);
  if (!impl->pictureProgram) return nullptr;
  if (std::string why; !impl->bakePictures(why)) {
    Debug::warning("far people are drawn as meshes: " + why);
    glDeleteProgram(impl->pictureProgram);
    impl->pictureProgram = 0;
  }
  glGenVertexArrays(1, &impl->skyVao);
  glGenVertexArrays(1, &impl->copyVao);
  glGenBuffers(1, &impl->copyCorners);
  glBindVertexArray(impl->copyVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->copyCorners);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vec2), nullptr);
  glBindVertexArray(0);

  glGenVertexArrays(1, &impl->lineVao);
  glGenBuffers(1, &impl->lineBuffer);
  glBindVertexArray(impl->lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->lineBuffer);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, color)));
  glBindVertexArray(0);
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
    return nullptr;
  }
  return std::unique_ptr<Renderer>(new Renderer(window, std::move(impl)));
}

void Renderer::beginFrame() {
  stats_ = {};
  haveView_ = false;
  backBufferStarted_ = false;
  lines_.clear();
  labels_.clear();
  const Vec2 size = window_.drawableSize();
  glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
  window_.beginUiFrame();
}

// The last frame is shown only here, as this one first draws into the back
// buffer: camera pictures, the culling and the shadow map come before it, so
// the CPU does them while the rasteriser still finishes the last frame.
void Renderer::startBackBuffer() {
  if (backBufferStarted_) return;
  backBufferStarted_ = true;
  window_.present();
  glClearColor(settings.sky.r, settings.sky.g, settings.sky.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::drawWorld(const World& world, const CameraView& view, Vec2 targetSize) {
  view_ = view;
  haveView_ = true;
  const Vec2 size = window_.drawableSize();
  impl_->viewProjection = view.projectionMatrix(size.x / size.y) * view.viewMatrix();
  Impl& im = *impl_;

  // The sun: the world's light, none when its lights are all off, or the default.
  Vec3 towardsSun = normalizedOrZero(settings.towardsSun);
  Vec3 sunColour(settings.sunIntensity);
  bool sunShadows = true;
  if (const LightRegistry* lights = world.findSystem<LightRegistry>(); lights && !lights->lights().empty()) {
    if (const DirectionalLight* l = lights->sun()) {
      towardsSun = -normalizedOrZero(l->transform().forward());
      sunColour = Vec3(l->color.r, l->color.g, l->color.b) * l->intensity;
      sunShadows = l->shadows;
    } else {
      sunColour = Vec3(0.f);
      sunShadows = false;
    }
  }
  // Where this view goes: the window, or a camera picture's framebuffer and viewport.
  GLint previousFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool picture = previousFramebuffer != 0;
  const Frustum frustum(visiblePart(viewport, targetSize) * im.viewProjection);
  const int quality = Application::graphicsQualityLevel();
  constexpr int kShadowSizes[] = {0, 512, 1024, 2048};  // by quality level
  int shadowSize = !sunShadows || towardsSun.y <= 0.05f ? 0 : kShadowSizes[std::clamp(quality, 0, 3)];
  // The ground the shadow map covers: round the point the camera looks at, or
  // half the shadow distance ahead when it looks at the horizon.
  const float shadowRadius = settings.shadowDistance * 0.6f;
  Vec3 shadowCentre = view.position;
  {
    const Vec3 f = view.forward();
    float ahead = settings.shadowDistance * 0.5f;
    if (f.y < -0.05f) ahead = std::min(ahead, view.position.y / -f.y);
    shadowCentre = view.position + f * ahead;
    shadowCentre.y = 0.f;
  }
  // A camera picture (the mini-map) sees that ground from afar: once a texel
  // is under half a pixel there, a larger map adds no detail, only rasterising.
  if (picture && shadowSize > 0) {
    const float metresPerPixel = 2.f * glm::length(shadowCentre - view.position) *
                                 std::tan(glm::radians(view.fieldOfView) * 0.5f) /
                                 static_cast<float>(std::max(viewport[3], 1));
    while (shadowSize > 256 && 4.f * shadowRadius / static_cast<float>(shadowSize) <= 0.5f * metresPerPixel)
      shadowSize /= 2;
  }
  // The map moves in whole cells of an eighth of the covered side, so the
  // depth of what stands still serves frame after frame; it reaches half a
  // cell further at the same texel, so the ground round the centre is always
  // on it, and its texels keep their place on the ground (no shimmer).
  const int mapIndex = picture ? 1 : 0;
  const int mapSize = shadowSize + shadowSize / 8;
  Impl::ShadowMap& shadowMap = im.shadowMaps[static_cast<std::size_t>(mapIndex)];
  const bool shadows = shadowSize > 0 && Impl::ensureShadowMap(shadowMap, mapSize);
  if (!shadows) {
    Impl::releaseShadowMap(shadowMap);
    im.shadowCasters.drop(mapIndex);
  }
  float shadowHalf = 0.f;  // metres from the map's centre to its sides
  if (shadows) {
    const Vec3 up = std::abs(towardsSun.y) > 0.99f ? Vec3(0.f, 0.f, 1.f) : Vec3(0.f, 1.f, 0.f);
    const glm::mat4 turn = glm::lookAt(Vec3(0.f), -towardsSun, up);
    const Vec3 c(turn * Vec4(shadowCentre, 1.f));
    const float cell = 2.f * shadowRadius / 8.f;
    const float depthCell = cell * 8.f;  // the depth range has metres to spare
    ShadowCasterCache::Placement placement;
    placement.cell =
        glm::ivec3(static_cast<int>(std::lround(c.x / cell)), static_cast<int>(std::lround(c.y / cell)),
                   static_cast<int>(std::lround(c.z / depthCell)));
    placement.size = mapSize;
    placement.towardsSun = towardsSun;
    im.shadowCasters.begin(mapIndex, placement);
    const Vec3 at(static_cast<float>(placement.cell.x) * cell, static_cast<float>(placement.cell.y) * cell,
                  static_cast<float>(placement.cell.z) * depthCell);
    // The sun 300 m above the cell's centre.
    const glm::mat4 lightView = glm::translate(glm::mat4(1.f), -at - Vec3(0.f, 0.f, 300.f)) * turn;
    shadowHalf = shadowRadius + cell * 0.5f;
    im.shadowMatrix = glm::ortho(-shadowHalf, shadowHalf, -shadowHalf, shadowHalf, 1.f, 700.f) * lightView;
  }
  const Frustum shadowFrustum(im.shadowMatrix);

  for (Batch& b : im.primitives) b.clear();
  for (auto it = im.meshes.begin(); it != im.meshes.end();) {
    if (it->second.source.expired()) {
      it->second.batch.gpu.release();
      it = im.meshes.erase(it);
    } else {
      it->second.batch.clear();
      ++it;
    }
  }
  im.pendingCasters.clear();
  if (const RenderRegistry* registry = world.findSystem<RenderRegistry>()) {
    const auto renderers = registry->renderers();
    for (std::size_t slot = 0; slot < renderers.size(); ++slot) {
      const MeshRenderer* r = renderers[slot];
      if (!r->isActiveAndEnabled()) continue;
      const Instance inst{r->localToWorld(), toVec4(r->color),
                          Vec4(static_cast<float>(r->surface), 0.f, 0.f, 0.f)};
      Batch* batch = nullptr;
      Vec3 centre;
      float radius = 0.f;
      if (r->shape != PrimitiveShape::Mesh) {
        batch = &im.primitives[static_cast<int>(r->shape)];
        boundingSphere(inst.model, Vec3(0.f), 0.8660254f, centre, radius);
      } else if (r->mesh) {
        Impl::MeshEntry& e = im.meshEntry(r->mesh);
        batch = &e.batch;
        boundingSphere(inst.model, e.centre, e.radius, centre, radius);
      } else {
        continue;
      }
      // Flat ground (roads, pavements, water) casts nothing worth a shadow.
      const bool flat = r->shape == PrimitiveShape::Plane ||
                        (r->shape == PrimitiveShape::Box && glm::length(Vec3(inst.model[1])) < 0.35f);
      if (frustum.sees(centre, radius))
        batch->view[r->surface != Surface::Matte ? kSpecial : flat ? kGround : kUpright].push_back(inst);
      else
        ++stats_.culled;
      if (shadows && r->castShadows && r->surface != Surface::Water && !flat &&
          shadowFrustum.sees(centre, radius)) {
        im.shadowCasters.add(slot, r, batch, inst.model);
        im.pendingCasters.push_back({batch, inst, Vec4(centre, radius)});
      }
    }
  }
  // Casters standing still are drawn only when their kept depth is drawn anew.
  const bool redrawKept = shadows && im.shadowCasters.finish();
  im.moverSpheres.clear();
  for (std::size_t i = 0; i < im.pendingCasters.size(); ++i) {
    auto& [batch, inst, sphere] = im.pendingCasters[i];
    if (!im.shadowCasters.kept(i)) {
      batch->casters.push_back(inst);
      im.moverSpheres.push_back(sphere);
    } else if (redrawKept) {
      batch->keptCasters.push_back(inst);
    }
  }
  if (shadows) stats_.keptShadowCasters = im.shadowCasters.keptCount(mapIndex);
  // Nearest first within each run: the depth test then rejects what lies
  // behind before it is shaded.
  const auto nearestFirst = [&](std::vector<Instance>& list) {
    std::sort(list.begin(), list.end(), [&](const Instance& a, const Instance& b) {
      return sqrDistance(Vec3(a.model[3]), view.position) < sqrDistance(Vec3(b.model[3]), view.position);
    });
  };
  const auto eachBatch = [&](auto&& fn) {
    for (Batch& b : im.primitives) fn(b);
    for (auto& [_, m] : im.meshes) fn(m.batch);
  };
  eachBatch([&](Batch& b) {
    for (auto& run : b.view) nearestFirst(run);
    b.upload();
  });

  // People, in the groups of FigureGroup. Far people outside the shadow map
  // who only walk, run or stand are drawn as pictures instead (four corners
  // each rather than a hundred triangles), unless the camera looks down on
  // them more steeply than the pictures were made from.
  im.boneTexels.clear();
  im.blobs.clear();
  im.pictureFigures.clear();
  im.pictures.clear();
  auto& groups = im.figureGroups;
  for (auto& g : groups) g.clear();
  const bool pictures = im.pictureProgram != 0;
  constexpr float kSteepestPicture =
      FigurePictures::kElevationStep * (FigurePictures::kElevations - 1) + 0.17f;  // about 10 degrees more
  // Beyond this the fine mesh's detail is a few pixels: about 45 pixels tall
  // for a grown-up; beyond the distant one, 18 pixels, knees and elbows are
  // one. Within half of it, 90 pixels, the fine mesh's facets show.
  const float coarseDistance =
      25.f * static_cast<float>(std::max(viewport[3], 1)) / 720.f * (60.f / std::max(view.fieldOfView, 1.f));
  const float mediumDistance = coarseDistance * 0.5f;
  const float distantDistance = coarseDistance * 2.4f;
  if (const FigureRegistry* figures = world.findSystem<FigureRegistry>()) {
    for (const FigureRenderer* f : figures->figures()) {
      if (!f->isActiveAndEnabled()) continue;
      const Vec3 feet = f->feet();
      const Vec3 centre = feet + Vec3(0.f, f->height * 0.5f, 0.f);
      const float radius = f->height * 0.75f;
      const bool inView = frustum.sees(centre, radius);
      const bool inShadow =
          shadows && shadowFrustum.sees(centre, radius) &&
          glm::length(Vec2(feet.x - shadowCentre.x, feet.z - shadowCentre.z)) < shadowRadius * 0.9f;
      if (!inView && !inShadow) {
        ++stats_.culled;
        continue;
      }
      const float d2 = sqrDistance(centre, view.position);
      const bool near = d2 < mediumDistance * mediumDistance;
      // A far greeter, trader or zombie is not a picture (the pictures hold
      // only the gait) and never the six straight boxes, which lose its arms
      // and lean: the medium mesh, and beyond the distant distance, where it
      // is a few pixels tall, the coarse one, whose limbs still bend.
      const bool posed = !f->posedByGaitAlone();
      const bool distant = d2 >= distantDistance * distantDistance;
      const FigureGroup group = !inView   ? (near ? kNearShadowOnly : kShadowOnly)
                                : near    ? (inShadow ? kFineShadowed : kFineLit)
                                : d2 < coarseDistance * coarseDistance || (posed && !distant)
                                    ? (inShadow ? kMediumShadowed : kMediumLit)
                                : inShadow            ? kCoarseShadowed
                                : !distant || posed   ? kCoarseLit
                                                      : kDistantLit;
      if (inView && !inShadow) im.blobs.push_back(Vec4(feet, f->height * 0.24f));
      if ((group == kCoarseLit || group == kDistantLit) && pictures && !posed) {
        const Vec3 d = centre - view.position;
        if (std::atan2(-d.y, std::max(glm::length(Vec2(d.x, d.z)), 1e-4f)) < kSteepestPicture) {
          im.pictureFigures.push_back(f);
          continue;
        }
      }
      groups[static_cast<std::size_t>(group)].push_back(f);
      if (inShadow) im.moverSpheres.emplace_back(centre, radius);
    }
    auto& order = im.figureOrder;
    order.clear();
    for (const auto& group : groups) order.insert(order.end(), group.begin(), group.end());
    im.figureCount = order.size();
    im.boneTexels.resize(im.figureCount * kTexelsPerFigure);
    // Each figure writes only its own texels, so the pool's threads can share them out.
    Jobs::parallelFor(static_cast<int>(order.size()), 64, [&](int begin, int end) {
      FigureBones bones;
      for (int i = begin; i < end; ++i) {
        const FigureRenderer* f = order[static_cast<std::size_t>(i)];
        figureBones(f->pose(), f->rootMatrix(), f->height, bones);
        Vec4* out = im.boneTexels.data() + static_cast<std::size_t>(i) * kTexelsPerFigure;
        for (const glm::mat4& b : bones) out = writeBoneRows(out, b);
        for (const Color& c : {f->top, f->legs, f->skin, f->shoes}) *out++ = toVec4(c);
      }
    });
    if (im.figureCount > 0) im.uploadFigures();
    im.pictures.resize(im.pictureFigures.size());
    Jobs::parallelFor(static_cast<int>(im.pictureFigures.size()), 256, [&](int begin, int end) {
      for (int i = begin; i < end; ++i) {
        const FigureRenderer* f = im.pictureFigures[static_cast<std::size_t>(i)];
        PictureInstance& p = im.pictures[static_cast<std::size_t>(i)];
        p.feet = Vec4(f->feet(), f->height);
        p.pose = Vec2(f->heading(), static_cast<float>(FigurePictures::nearest(f->gait())));
        p.colours[0] = packColour(f->top);
        p.colours[1] = packColour(f->legs);
        p.colours[2] = packColour(f->skin);
        p.colours[3] = packColour(f->shoes);
      }
    });
  } else {
    im.figureCount = 0;
  }
  // Where each group starts in this frame's list.
  std::array<std::size_t, kFigureGroups + 1> at{};
  for (std::size_t g = 0; g < groups.size(); ++g) at[g + 1] = at[g] + groups[g].size();
  // The shadow pass's two runs, and each level's run in view.
  const std::array<std::size_t, 2> shadowFirsts{at[kFineShadowed], at[kMediumShadowed]},
      shadowEnds{at[kMediumLit], at[kCoarseLit]};
  const std::size_t shadowCount = shadowEnds[0] - shadowFirsts[0] + shadowEnds[1] - shadowFirsts[1];
  const std::array<std::size_t, kFigureLevels> levelFirsts{at[kFineLit], at[kMediumLit],
                                                           at[kCoarseShadowed], at[kDistantLit]},
      levelEnds{at[kNearShadowOnly], at[kShadowOnly], at[kDistantLit], at[kFigureGroups]};

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  if (shadows) {
    glViewport(0, 0, mapSize, mapSize);
    glPolygonOffset(1.5f, 2.f);
    // The primitives are closed, so the faces towards the sun alone give the
    // same map at half the rasterising (the light's axes are not mirrored,
    // unlike the view's); a mesh may be open, or thin like a sign, and casts
    // from either side.
    const auto drawCasters = [&](bool kept) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glUseProgram(im.meshDepthProgram);
      setMatrix(im.meshDepthProgram, "uViewProjection", im.shadowMatrix);
      const auto draw = [&](Batch& b) {
        const std::size_t n = kept ? b.keptCasters.size() : b.casters.size();
        if (n == 0) return;
        kept ? b.drawKeptCasters() : b.drawCasters();
        stats_.shadowCasters += static_cast<int>(n);
        ++stats_.drawCalls;
      };
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(GL_CCW);
      for (Batch& b : im.primitives) draw(b);
      glDisable(GL_CULL_FACE);
      for (auto& [_, m] : im.meshes) draw(m.batch);
    };
    if (redrawKept) {
      glBindFramebuffer(GL_FRAMEBUFFER, shadowMap.keptFramebuffer);
      glClear(GL_DEPTH_BUFFER_BIT);
      drawCasters(true);
      ++stats_.keptShadowRedraws;
    }
    // This frame's map: the kept depth where the last frame's movers were
    // (all of it when the kept depth is new), then this frame's movers.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMap.framebuffer);
    auto& corners = im.copyVertices;
    corners.clear();
    const auto addRect = [&](const Vec4& r) {
      for (const Vec2 c : {Vec2(r.x, r.y), Vec2(r.z, r.y), Vec2(r.z, r.w), Vec2(r.x, r.y), Vec2(r.z, r.w),
                           Vec2(r.x, r.w)})
        corners.push_back(c);
    };
    if (redrawKept)
      addRect(Vec4(-1.f, -1.f, 1.f, 1.f));
    else
      for (const Vec4& r : shadowMap.moved) addRect(r);
    if (!corners.empty()) {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_CULL_FACE);
      glDepthFunc(GL_ALWAYS);
      glUseProgram(im.depthCopyProgram);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, shadowMap.keptTexture);
      glUniform1i(glGetUniformLocation(im.depthCopyProgram, "uDepth"), 0);
      glBindVertexArray(im.copyVao);
      glBindBuffer(GL_ARRAY_BUFFER, im.copyCorners);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(Vec2)), corners.data(),
                   GL_STREAM_DRAW);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
      glBindTexture(GL_TEXTURE_2D, 0);
      glDepthFunc(GL_LESS);
      ++stats_.drawCalls;
    }
    // Where this frame's movers may write: their spheres' squares in the
    // sun's view (its scale is 1 / half a side), two texels wider for the
    // rasteriser's rounding and the polygon offset.
    shadowMap.moved.clear();
    const float margin = 4.f / static_cast<float>(mapSize);
    for (const Vec4& m : im.moverSpheres) {
      const Vec4 c = im.shadowMatrix * Vec4(Vec3(m), 1.f);
      const float r = m.w / shadowHalf + margin;
      const Vec4 rect = glm::clamp(Vec4(c.x - r, c.y - r, c.x + r, c.y + r), Vec4(-1.f), Vec4(1.f));
      if (rect.x < rect.z && rect.y < rect.w) shadowMap.moved.push_back(rect);
    }
    drawCasters(false);
    if (shadowCount > 0) {
      glUseProgram(im.figureDepthProgram);
      setMatrix(im.figureDepthProgram, "uViewProjection", im.shadowMatrix);
      // A figure's faces away from the sun lie behind its faces towards it, so
      // they change nothing in the map; the sun's view is not mirrored.
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(GL_CCW);
      // The nearest in the coarse mesh (a shadow shows no fingers), the rest
      // in the fewest triangles.
      for (std::size_t run = 0; run < 2; ++run) {
        const std::size_t count = shadowEnds[run] - shadowFirsts[run];
        if (count == 0) continue;
        im.drawFigures(im.figureDepthProgram, shadowFirsts[run], count, run == 0 ? kCoarse : kDistant);
        ++stats_.drawCalls;
        ++stats_.figureDrawCalls;
      }
      glDisable(GL_CULL_FACE);
      stats_.shadowCasters += static_cast<int>(shadowCount);
      stats_.figureShadowCasters = static_cast<int>(shadowCount);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    // Back to the view's own viewport: a camera picture's is not the window's.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  stats_.shadowMapSize = shadows ? mapSize : 0;
  if (!picture) startBackBuffer();

  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view mirrors the engine's left-handed axes (see CameraView)
  const float time = static_cast<float>(std::fmod(Time::time(), 3600.0));
  auto setLighting = [&](GLuint p) {
    glUseProgram(p);
    setMatrix(p, "uViewProjection", im.viewProjection);
    setVec3(p, "uTowardsSun", towardsSun);
    setVec3(p, "uSunColor", sunColour);
    setVec3(p, "uCamera", view.position);
    setVec3(p, "uFogColor", Vec3(settings.sky.r, settings.sky.g, settings.sky.b));
    setVec3(p, "uZenith", Vec3(settings.zenith.r, settings.zenith.g, settings.zenith.b));
    glUniform1f(glGetUniformLocation(p, "uFogDensity"), settings.fogDensity);
    glUniform1f(glGetUniformLocation(p, "uTime"), time);
    setMatrix(p, "uShadowMatrix", im.shadowMatrix);
    setVec3(p, "uShadowCentre", shadowCentre);
    glUniform1f(glGetUniformLocation(p, "uShadowRadius"), shadowRadius);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap.texture : 0);
    glUniform1i(glGetUniformLocation(p, "uShadowMap"), 0);
  };
  // People first, then the nearest things: a covered pixel is not shaded twice.
  if (im.figureCount > 0) {
    setLighting(im.figurePrograms[shadows ? 1 : 0]);
    for (int level = 0; level < kFigureLevels; ++level) {
      const std::size_t count = levelEnds[level] - levelFirsts[level];
      stats_.figureLevels[static_cast<std::size_t>(level)] = static_cast<int>(count);
      if (count == 0) continue;
      im.drawFigures(im.figurePrograms[shadows ? 1 : 0], levelFirsts[level], count, level);
      ++stats_.drawCalls;
      ++stats_.figureDrawCalls;
    }
    stats_.figures =
        static_cast<int>(im.figureCount - groups[kNearShadowOnly].size() - groups[kShadowOnly].size());
    stats_.instances += stats_.figures;
  }
  if (!im.pictures.empty()) {
    const GLuint p = im.pictureProgram;
    glUseProgram(p);
    setMatrix(p, "uViewProjection", im.viewProjection);
    setVec3(p, "uCamera", view.position);
    setVec3(p, "uTowardsSun", towardsSun);
    setVec3(p, "uSunColor", sunColour);
    setVec3(p, "uZenith", Vec3(settings.zenith.r, settings.zenith.g, settings.zenith.b));
    setVec3(p, "uFogColor", Vec3(settings.sky.r, settings.sky.g, settings.sky.b));
    glUniform1f(glGetUniformLocation(p, "uFogDensity"), settings.fogDensity);
    using P = FigurePictures;
    glUniform4f(glGetUniformLocation(p, "uLayout"), static_cast<float>(P::kSides),
                static_cast<float>(P::kElevations), P::kElevationStep,
                static_cast<float>(P::kPoses * P::kElevations));
    glUniform3f(glGetUniformLocation(p, "uFrame"), P::kHalfWidth, P::kHalfHeight, P::kCentreY);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, im.pictureSlots);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, im.pictureNormals);
    glUniform1i(glGetUniformLocation(p, "uSlots"), 2);
    glUniform1i(glGetUniformLocation(p, "uNormals"), 3);
    glBindVertexArray(im.pictureVao);
    glBindBuffer(GL_ARRAY_BUFFER, im.pictureInstances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(im.pictures.size() * sizeof(PictureInstance)),
                 im.pictures.data(), GL_STREAM_DRAW);
    glDisable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(im.pictures.size()));
    glEnable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    ++stats_.drawCalls;
    ++stats_.figureDrawCalls;
    stats_.figureLevels[kFigureLevels] = static_cast<int>(im.pictures.size());
    stats_.figures += static_cast<int>(im.pictures.size());
    stats_.instances += static_cast<int>(im.pictures.size());
  }
  for (int run = 0; run < kViewRuns; ++run) {
    setLighting(im.meshPrograms[shadows ? 1 : 0][run == kSpecial ? 1 : 0]);
    eachBatch([&](Batch& b) {
      if (b.view[run].empty()) return;
      b.drawRun(run);
      ++stats_.drawCalls;
      stats_.instances += static_cast<int>(b.view[run].size());
    });
  }

  if (!im.blobs.empty()) {
    glUseProgram(im.blobProgram);
    setMatrix(im.blobProgram, "uViewProjection", im.viewProjection);
    setVec3(im.blobProgram, "uCamera", view.position);
    glUniform1f(glGetUniformLocation(im.blobProgram, "uFogDensity"), settings.fogDensity);
    glBindVertexArray(im.blobVao);
    glBindBuffer(GL_ARRAY_BUFFER, im.blobInstances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(im.blobs.size() * sizeof(Vec4)), im.blobs.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.f, -4.f);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(im.blobs.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    ++stats_.drawCalls;
    ++stats_.figureDrawCalls;
  }
  // The sky behind everything.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(im.skyProgram);
  setMatrix(im.skyProgram, "uInverseViewProjection", glm::inverse(im.viewProjection));
  setVec3(im.skyProgram, "uHorizon", Vec3(settings.sky.r, settings.sky.g, settings.sky.b));
  setVec3(im.skyProgram, "uZenith", Vec3(settings.zenith.r, settings.zenith.g, settings.zenith.b));
  setVec3(im.skyProgram, "uTowardsSun", towardsSun);
  glBindVertexArray(im.skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);

  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);

  if (settings.drawLabels) collectLabels(world);

  if (settings.drawGrid) {
    const float half = settings.gridSpacing * settings.gridLines * 0.5f;
    for (int i = 0; i <= settings.gridLines; ++i) {
      const float c = -half + settings.gridSpacing * i;
      lines_.push_back({Vec3(c, 0.01f, -half), Vec3(c, 0.01f, half), settings.gridColor});
      lines_.push_back({Vec3(-half, 0.01f, c), Vec3(half, 0.01f, c), settings.gridColor});
    }
  }
}

void Renderer::drawLines(std::span<const LineSegment> lines) {
  lines_.insert(lines_.end(), lines.begin(), lines.end());
}

void Renderer::drawLabel(const Vec3& world, const std::string& text, Color color) {
  Label l;
  l.position = world;
  l.text = text;
  l.color = color;
  labels_.push_back(std::move(l));
}

void Renderer::drawScreenText(Vec2 pixel, const std::string& text, Color color, float pixelSize) {
  Label l;
  l.position = Vec3(pixel, 0.f);
  l.onScreen = true;
  l.text = text;
  l.color = color;
  l.pixelSize = pixelSize;
  l.pivot = Vec2(0.f);
  labels_.push_back(std::move(l));
}

void Renderer::collectLabels(const World& world) {
  const UiRegistry* ui = world.findSystem<UiRegistry>();
  if (!ui) return;
  const float far2 = settings.labelDistance * settings.labelDistance;
  for (const TextMesh* t : ui->textMeshes()) {
    if (!t->isActiveAndEnabled()) continue;
    const Vec3 at = t->transform().position() + t->transform().forward() * t->offsetZ;
    if (sqrDistance(at, view_.position) > far2) continue;
    Label l;
    l.position = at;
    l.text = t->displayText();
    if (l.text.empty()) continue;
    l.color = t->color;
    l.worldHeight = t->characterSize * t->lineSpacing;
    l.pivot = pivotOf(t->anchor);
    labels_.push_back(std::move(l));
  }
  for (const ScreenText* t : ui->screenTexts()) {
    if (!t->isActiveAndEnabled() || t->color.a <= 0.f) continue;
    drawScreenText(t->position, t->displayText(), t->color, static_cast<float>(t->fontSize));
  }
}

void Renderer::flushLines() {
  if (!haveView_ || lines_.empty()) return;
  auto& verts = impl_->lineVertices;
  verts.clear();
  for (const LineSegment& l : lines_) {
    verts.push_back({l.from, toVec4(l.color)});
    verts.push_back({l.to, toVec4(l.color)});
  }
  glUseProgram(impl_->lineProgram);
  glUniformMatrix4fv(impl_->lineViewProjection, 1, GL_FALSE, &impl_->viewProjection[0][0]);
  glBindVertexArray(impl_->lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl_->lineBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(LineVertex)), verts.data(),
               GL_STREAM_DRAW);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(verts.size()));
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  ++stats_.drawCalls;
  stats_.lines = static_cast<int>(lines_.size());
}

void Renderer::flushLabels() {
  if (!haveView_ || labels_.empty()) return;
  // ImGui works in window points; the view works in back-buffer pixels.
  const ImGuiIO& io = ImGui::GetIO();
  const Vec2 pixels = window_.drawableSize();
  const Vec2 toPoints(io.DisplaySize.x / pixels.x, io.DisplaySize.y / pixels.y);
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();
  const float baseSize = ImGui::GetFontSize();
  // Pixels per metre at one metre's distance, for labels sized in the world.
  const float focal = pixels.y / (2.f * std::tan(glm::radians(view_.fieldOfView) * 0.5f));
  for (const Label& l : labels_) {
    Vec2 at;
    float size = baseSize;
    if (l.onScreen) {
      at = Vec2(l.position) * toPoints;
      if (l.pixelSize > 0.f) size = l.pixelSize * toPoints.y;
    } else {
      const auto p = view_.worldToScreenPoint(l.position, pixels);
      if (!p) continue;
      at = *p * toPoints;
      if (l.worldHeight > 0.f) {
        const float depth = glm::dot(l.position - view_.position, view_.forward());
        size = l.worldHeight * focal / std::max(depth, 0.1f) * toPoints.y;
        if (size < 6.f) continue;  // unreadable: skip rather than smear
        size = std::min(size, 48.f);
      }
    }
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.f, l.text.c_str());
    const ImVec2 topLeft(at.x - extent.x * l.pivot.x, at.y - extent.y * l.pivot.y);
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(l.color.r, l.color.g, l.color.b, l.color.a));
    const ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(160.f * clamp01(l.color.a)));
    dl->AddText(font, size, ImVec2(topLeft.x + 1.f, topLeft.y + 1.f), shadow, l.text.c_str());
    dl->AddText(font, size, topLeft, col, l.text.c_str());
    ++stats_.labels;
  }
}

bool Renderer::endFrame(const std::string& screenshotPath) {
  startBackBuffer();
  // Read here rather than in drawWorld, so lines a tool draws after it still show this frame.
  if (settings.drawDebugLines && DebugDraw::enabled()) drawLines(DebugDraw::lines());
  flushLines();
  if (overlay) overlay();
  if (toolPanels) toolPanels();
  flushLabels();
  window_.renderUi();
  bool ok = true;
  if (!screenshotPath.empty()) {
    const Vec2 size = window_.drawableSize();
    std::string error;
    ok = saveBackBufferPng(screenshotPath, static_cast<int>(size.x), static_cast<int>(size.y), error);
    if (!ok) Debug::error(error);
  }
  window_.swap();
  return ok;
}

bool saveBackBufferPng(const std::string& path, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "cannot take a screenshot of an empty back buffer";
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "cannot read the back buffer (OpenGL error " + std::to_string(e) + ")";
    return false;
  }
  // GL rows run bottom to top; PNG rows top to bottom.
  std::vector<unsigned char> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    unsigned char* a = pixels.data() + row * y;
    unsigned char* b = pixels.data() + row * (height - 1 - y);
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  if (!stbi_write_png(path.c_str(), width, height, 3, pixels.data(), static_cast<int>(row))) {
    error = "cannot write the screenshot to \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace engine
