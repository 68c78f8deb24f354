/*
 * Generates positions, normals and indices for the unit shapes, and turns indexed triangle meshes
 * into flat-shaded ones. primitiveMesh picks a generator, and each generator appends vertices
 * through addVertex and then joins them by index through addTriangle. The generators need not care
 * about winding, because addTriangle sets it from a rough outward direction. Vertices are shared
 * only where the surface is smooth; at hard edges the position is repeated with another normal.
 */
#include "platform/graphics/primitive_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kTau = 2.f * std::numbers::pi_v<float>;

std::uint32_t addVertex(MeshData& m, const Vec3& p, const Vec3& n) {
  m.vertices.push_back({p, n});
  return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// Adds the triangle, flipped when needed so it faces along `outward`.
void addTriangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vec3& outward) {
  // The reference into the vertices stays valid because only the index list grows here.
  const Vec3& pa = m.vertices[a].position;
  const Vec3 n = glm::cross(m.vertices[b].position - pa, m.vertices[c].position - pa);
  if (glm::dot(n, outward) < 0.f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// `u` and `v` are half edges, so the quad spans 2u by 2v around `center`. The corners run round
// the rim and both triangles share the diagonal a-c.
void addQuad(MeshData& m, const Vec3& center, const Vec3& u, const Vec3& v, const Vec3& n) {
  const std::uint32_t a = addVertex(m, center - u - v, n);
  const std::uint32_t b = addVertex(m, center + u - v, n);
  const std::uint32_t c = addVertex(m, center + u + v, n);
  const std::uint32_t d = addVertex(m, center - u + v, n);
  addTriangle(m, a, b, c, n);
  addTriangle(m, a, c, d, n);
}

MeshData box() {
  MeshData m;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.f, 1.f}) {
      Vec3 n(0.f), u(0.f), v(0.f);
      // For axis 1 and sign 1 the face centre is (0, 0.5, 0), with u along Z and v along X. Six
      // faces of four vertices give 24, so each face keeps its own flat normal.
      n[axis] = sign;
      u[(axis + 1) % 3] = 0.5f;
      v[(axis + 2) % 3] = 0.5f;
      addQuad(m, n * 0.5f, u, v, n);
    }
  }
  return m;
}

MeshData cylinder(int seg) {
  MeshData m;
  for (float sign : {-1.f, 1.f}) {
    const Vec3 n(0.f, sign, 0.f);
    const std::uint32_t c = addVertex(m, Vec3(0.f, 0.5f * sign, 0.f), n);
    const std::uint32_t first = static_cast<std::uint32_t>(m.vertices.size());
    for (int i = 0; i < seg; ++i) {
      const float a = kTau * i / seg;
      addVertex(m, Vec3(0.5f * std::cos(a), 0.5f * sign, 0.5f * std::sin(a)), n);
    }
    // The modulo joins the last rim vertex back to the first, closing the cap.
    for (int i = 0; i < seg; ++i) addTriangle(m, c, first + i, first + (i + 1) % seg, n);
  }
  // The wall repeats the rim positions with sideways normals, as the cap vertices already point up
  // or down.
  const std::uint32_t side = static_cast<std::uint32_t>(m.vertices.size());
  for (int i = 0; i < seg; ++i) {
    const float a = kTau * i / seg;
    const Vec3 n(std::cos(a), 0.f, std::sin(a));
    addVertex(m, Vec3(0.5f * n.x, -0.5f, 0.5f * n.z), n);
    addVertex(m, Vec3(0.5f * n.x, 0.5f, 0.5f * n.z), n);
  }
  for (int i = 0; i < seg; ++i) {
    // Wall vertices come in pairs, bottom then top, so b + 1 is the one above b. With 24 segments,
    // i = 23 wraps b back to `side`.
    const std::uint32_t a = side + 2 * i, b = side + 2 * ((i + 1) % seg);
    const Vec3 out = m.vertices[a].normal + m.vertices[b].normal;
    addTriangle(m, a, b, b + 1, out);
    addTriangle(m, a, b + 1, a + 1, out);
  }
  return m;
}

// A sphere of radius 0.5, or a capsule: the sphere's halves 1 apart with a
// wall between them (height 2), squeezed into the unit box.
MeshData roundShape(int seg, bool capsule) {
  MeshData m;
  // 24 segments give 12 rings; 10 give 5, rounded down to 4.
  const int rings = std::max(4, seg / 2) & ~1;  // even, so the equator is a ring
  const float height = capsule ? 2.f : 1.f;
  int rows = 0;
  auto addRing = [&](float phi, float shift) {
    // Runs to `seg` inclusive: the seam vertex is repeated, so a row holds seg + 1 vertices and
    // the index arithmetic below needs no wrap.
    for (int i = 0; i <= seg; ++i) {
      const float a = kTau * i / seg;
      const Vec3 s(std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a));
      const Vec3 p(0.5f * s.x, (0.5f * s.y + shift) / height, 0.5f * s.z);
      // Heights are divided by `height`, so the normal's y is multiplied by it to stay
      // perpendicular to the squeezed surface.
      addVertex(m, p, glm::normalize(Vec3(s.x, s.y * height, s.z)));
    }
    ++rows;
  };
  for (int r = 0; r <= rings; ++r) {
    const float phi = std::numbers::pi_v<float> * r / rings;  // 0 at the top
    if (!capsule) {
      addRing(phi, 0.f);
    } else if (r == rings / 2) {
      // The equator goes in twice, and the strip between the two rows is the wall. After squeezing
      // they sit at y = 0.25 and -0.25, with the poles at 0.5 and -0.5.
      addRing(phi, 0.5f);
      addRing(phi, -0.5f);
    } else {
      addRing(phi, r < rings / 2 ? 0.5f : -0.5f);
    }
  }
  for (int r = 0; r + 1 < rows; ++r) {
    for (int i = 0; i < seg; ++i) {
      const std::uint32_t a = r * (seg + 1) + i, b = a + 1, c = a + seg + 1, d = c + 1;
      const Vec3 out =
          m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal + m.vertices[d].normal;
      // The rings at the poles collapse to a point: skip their empty triangles.
      if (glm::length2(m.vertices[a].position - m.vertices[b].position) > 1e-12f)
        addTriangle(m, a, b, d, out);
      // At the bottom pole the sine of pi in floats is only close to 0, hence a tolerance instead
      // of an equality test.
      if (glm::length2(m.vertices[c].position - m.vertices[d].position) > 1e-12f)
        addTriangle(m, a, d, c, out);
    }
  }
  return m;
}

MeshData plane() {
  MeshData m;
  addQuad(m, Vec3(0.f), Vec3(0.5f, 0.f, 0.f), Vec3(0.f, 0.f, 0.5f), kUp);
  return m;
}

}  // namespace

MeshData primitiveMesh(PrimitiveShape shape, int segments) {
  // Fewer than 6 segments, zero and negatives included, are raised to 6. Mesh has no generator
  // here and gives empty data.
  const int seg = std::max(segments, 6);
  switch (shape) {
    case PrimitiveShape::Box: return box();
    case PrimitiveShape::Cylinder: return cylinder(seg);
    case PrimitiveShape::Sphere: return roundShape(seg, false);
    case PrimitiveShape::Capsule: return roundShape(seg, true);
    case PrimitiveShape::Plane: return plane();
    case PrimitiveShape::Mesh: break;
  }
  return {};
}

MeshData flatShadedMesh(const TriangleMesh& mesh) {
  MeshData m;
  const std::size_t n = mesh.vertices.size();
  // Leftover indices that do not fill a triangle are ignored: 8 indices give two triangles. The
  // winding is kept as given, since no outward direction is known.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const Vec3 &a = mesh.vertices[i0], &b = mesh.vertices[i1], &c = mesh.vertices[i2];
    const Vec3 normal = normalizedOrZero(glm::cross(b - a, c - a));
    const std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {{a, normal}, {b, normal}, {c, normal}});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
  }
  return m;
}

}  // namespace engine
