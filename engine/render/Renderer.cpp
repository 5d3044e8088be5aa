#include "engine/render/Renderer.h"

#include "engine/Log.h"
#include "engine/render/GlProgram.h"
#include "engine/render/GlslText.h"
#include "engine/render/ShapeBatch.h"

#include <GLES2/gl2.h>
#ifdef __EMSCRIPTEN__
#define GL_GLEXT_PROTOTYPES
#include <GLES2/gl2ext.h>
#else
#include <SDL_video.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace eng::render {

// Every GL state change of a frame goes through STATE (inside Renderer::State) so that its counters see it.
#define STATE(call)                                                                                          \
    do {                                                                                                     \
        ++stats.stateChanges;                                                                                \
        call;                                                                                                \
    } while (0)

namespace {

// Region redraw needs a screen that keeps its pixels from one frame to the next. The web page's canvas does
// not, so the web build leaves the region code out of its download.
#if defined(__EMSCRIPTEN__)
constexpr bool kRegionRedrawBuilt = false;
#else
constexpr bool kRegionRedrawBuilt = true;
#endif

// ---------------------------------------------------------------------------------------------------------
// Shaders (GLSL ES 1.00, valid for WebGL 1).

// The model matrix comes per instance as its three rows (an affine transform); normals are carried by its
// cofactor matrix, which is the inverse transpose up to a scale that the normalisation removes.
const char* kLitVs = kGlsl<R"(#version 100
attribute vec3 a_pos;
attribute vec3 a_normal;
attribute vec4 i_row0;
attribute vec4 i_row1;
attribute vec4 i_row2;
attribute vec4 i_color;
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform float u_normalOffset;
invariant gl_Position;
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_shadow;
varying vec4 v_color;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    vec3 w = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
    vec3 a = vec3(i_row0.x, i_row1.x, i_row2.x);
    vec3 b = vec3(i_row0.y, i_row1.y, i_row2.y);
    vec3 c = vec3(i_row0.z, i_row1.z, i_row2.z);
    vec3 bc = cross(b, c);
    float s = dot(a, bc) < 0.0 ? -1.0 : 1.0;
    v_world = w;
    v_normal = s * (bc * a_normal.x + cross(c, a) * a_normal.y + cross(a, b) * a_normal.z);
    v_color = i_color;
    // Sampling the shadow map from a point pushed off the surface keeps flat faces free of acne.
    v_shadow = u_lightViewProj * vec4(w + normalize(v_normal) * u_normalOffset, 1.0);
    gl_Position = u_viewProj * vec4(w, 1.0);
}
)">;

const char* kLitFs = kGlsl<R"(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec3 u_toLight;
uniform vec3 u_camPos;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec3 u_sun;
uniform float u_shadowStrength;
uniform float u_shadowOn;
uniform float u_texel;
uniform sampler2D u_shadowMap;
#ifdef SHADOW_SUMMARY
uniform sampler2D u_summary;
#endif
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_shadow;
varying vec4 v_color;

float Occluder(vec2 uv) {
    vec4 c = texture2D(u_shadowMap, uv);
    return c.r + c.g / 255.0;
}
// Shadow-map compare filtered bilinearly between the four nearest texels.
float LitAt(vec2 uv, float z) {
    vec2 p = uv / u_texel - 0.5;
    vec2 f = fract(p);
    vec2 b = (floor(p) + 0.5) * u_texel;
    float a = step(z, Occluder(b));
    float c = step(z, Occluder(b + vec2(u_texel, 0.0)));
    float d = step(z, Occluder(b + vec2(0.0, u_texel)));
    float e = step(z, Occluder(b + vec2(u_texel, u_texel)));
    return mix(mix(a, c, f.x), mix(d, e, f.x), f.y);
}
float Shadow() {
    if (u_shadowOn < 0.5) return 1.0;
    vec3 c = v_shadow.xyz / v_shadow.w * 0.5 + 0.5;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    float z = c.z - 0.0008;
#ifdef SHADOW_SUMMARY
    // The nearest and the farthest occluder of every texel that the taps below may read: where all of them
    // lie beyond the point, or all before it, every tap agrees and the answer is known.
    vec4 m = texture2D(u_summary, c.xy);
    if (z <= m.r + m.g / 255.0) return 1.0;
    if (z > m.b + m.a / 255.0) return 0.0;
#endif
    float r = u_texel * 1.6;
    float s = LitAt(c.xy, z);
    s += LitAt(c.xy + vec2(-0.94, -0.34) * r, z);
    s += LitAt(c.xy + vec2(0.95, -0.30) * r, z);
    s += LitAt(c.xy + vec2(-0.09, -0.93) * r, z);
    s += LitAt(c.xy + vec2(0.34, 0.94) * r, z);
    s += LitAt(c.xy + vec2(-0.81, 0.58) * r, z);
    s += LitAt(c.xy + vec2(0.80, 0.60) * r, z);
    return s / 7.0;
}
void main() {
    vec3 n = normalize(v_normal);
    vec3 v = normalize(u_camPos - v_world);
    float ndl = max(dot(n, u_toLight), 0.0);
    float shadow = 1.0;
#ifdef SHADOW_SUMMARY
    if (ndl > 0.0) // a surface turned from the light gets no direct light, whatever its shadow
#endif
        shadow = Shadow();
    float direct = ndl * (1.0 - u_shadowStrength * (1.0 - shadow));
    vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5);
    vec3 h = normalize(u_toLight + v);
    float highlight = pow(max(dot(n, h), 0.0), 40.0) * 0.10 * direct;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 4.0) * 0.10;
    vec3 col = v_color.rgb * (ambient + u_sun * direct) + vec3(highlight) + u_sky * rim;
    gl_FragColor = vec4(col, v_color.a);
}
)">;

const char* kDepthVs = kGlsl<R"(#version 100
attribute vec3 a_pos;
attribute vec4 i_row0;
attribute vec4 i_row1;
attribute vec4 i_row2;
uniform mat4 u_lightViewProj;
invariant gl_Position;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    gl_Position = u_lightViewProj * vec4(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p), 1.0);
}
)">;

// Depth packed into red (high byte) and green (low byte): colour targets are all WebGL 1 guarantees. Blue and
// alpha hold it again, so that the shadow summary reads every texel alike (its own texels hold the nearest
// depth in red and green, the farthest in blue and alpha).
const char* kDepthFs = kGlsl<R"(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
void main() {
    float d = gl_FragCoord.z;
    float hi = floor(d * 255.0) / 255.0;
    float lo = (d - hi) * 255.0;
    gl_FragColor = vec4(hi, lo, hi, lo);
}
)">;

// One step of the shadow summary: the nearest (red, green) and the farthest (blue, alpha) of 16 texels of
// the source in a row along u_step, kept as the texels' own bytes (each depth packed as the shadow map packs
// it). Run across the shadow map, then down the result.
const char* kSummaryFs = kGlsl<R"(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_source;
uniform vec2 u_step;
varying vec2 v_uv;
void main() {
    vec4 keep = vec4(0.0);
    float lo = 2.0;
    float hi = -1.0;
    for (int i = 0; i < 16; ++i) {
        vec4 t = texture2D(u_source, v_uv + (float(i) - 7.5) * u_step);
        float a = t.r + t.g / 255.0;
        float b = t.b + t.a / 255.0;
        if (a < lo) {
            lo = a;
            keep.rg = t.rg;
        }
        if (b > hi) {
            hi = b;
            keep.ba = t.ba;
        }
    }
    gl_FragColor = keep;
}
)">;

const char* kShapeVs = kGlsl<R"(#version 100
attribute vec3 a_pos;
attribute vec2 a_local;
attribute vec4 a_params;
attribute vec4 a_extra;
attribute vec4 a_color;
uniform mat4 u_matrix;
varying vec2 v_local;
varying vec4 v_params;
varying vec4 v_extra;
varying vec4 v_color;
void main() {
    v_local = a_local;
    v_params = a_params;
    v_extra = a_extra;
    v_color = a_color;
    gl_Position = u_matrix * vec4(a_pos, 1.0);
}
)">;

// Coverage from signed distances: rounded rects (circles, rings, shadows, fill bars), SDF glyphs and
// triangles whose vertices carry their distances to the three edges.
const char* kShapeFs = kGlsl<R"(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_font0;
uniform sampler2D u_font1;
varying vec2 v_local;
varying vec4 v_params;
varying vec4 v_extra;
varying vec4 v_color;
float RoundBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    float mode = v_extra.x;
    float px = max(v_extra.w, 1e-5);
    float a;
    if (mode < 0.5) {
        float d = RoundBox(v_local, v_params.xy, v_params.z);
        if (v_extra.z > 0.0) d = abs(d + v_extra.z * 0.5) - v_extra.z * 0.5;
        if (v_params.w > 0.0)
            a = 1.0 - smoothstep(-v_params.w, v_params.w, d);
        else
            a = clamp(0.5 - d / px, 0.0, 1.0);
        a *= clamp((v_extra.y - v_local.x) / px + 0.5, 0.0, 1.0);
    } else if (mode < 2.5) {
        float s = mode < 1.5 ? texture2D(u_font0, v_local).a : texture2D(u_font1, v_local).a;
        a = smoothstep(0.502 - v_params.x, 0.502 + v_params.x, s);
    } else {
        a = clamp(min(min(v_params.x, v_params.y), v_params.z) / px + 0.5, 0.0, 1.0);
    }
    gl_FragColor = vec4(v_color.rgb, v_color.a * a);
}
)">;

// The offscreen 3D image stretched over the screen as it is (a scene drawn at a lower resolution).
const char* kBlitFs = kGlsl<R"(#version 100
precision mediump float;
uniform sampler2D u_scene;
varying vec2 v_uv;
void main() { gl_FragColor = vec4(texture2D(u_scene, v_uv).rgb, 1.0); }
)">;

const char* kPostVs = kGlsl<R"(#version 100
attribute vec2 a_pos;
varying vec2 v_uv;
void main() {
    v_uv = a_pos * 0.5 + 0.5;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)">;

// Edge smoothing of the 3D image where the display gives no multisampling: blends along the local edge
// direction found from the luma of the four diagonal neighbours.
const char* kFxaaFs = kGlsl<R"(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_scene;
uniform vec2 u_texel;
varying vec2 v_uv;
void main() {
    const vec3 toLuma = vec3(0.299, 0.587, 0.114);
    vec3 nw = texture2D(u_scene, v_uv + vec2(-1.0, -1.0) * u_texel).rgb;
    vec3 ne = texture2D(u_scene, v_uv + vec2(1.0, -1.0) * u_texel).rgb;
    vec3 sw = texture2D(u_scene, v_uv + vec2(-1.0, 1.0) * u_texel).rgb;
    vec3 se = texture2D(u_scene, v_uv + vec2(1.0, 1.0) * u_texel).rgb;
    vec3 m = texture2D(u_scene, v_uv).rgb;
    float lNW = dot(nw, toLuma), lNE = dot(ne, toLuma), lSW = dot(sw, toLuma), lSE = dot(se, toLuma);
    float lM = dot(m, toLuma);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * u_texel;
    vec3 a = 0.5 * (texture2D(u_scene, v_uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture2D(u_scene, v_uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture2D(u_scene, v_uv - dir * 0.5).rgb + texture2D(u_scene, v_uv + dir * 0.5).rgb);
    float lB = dot(b, toLuma);
    gl_FragColor = vec4((lB < lMin || lB > lMax) ? a : b, 1.0);
}
)">;

enum Attr : unsigned { kPos = 0, kAttr1 = 1, kAttr2 = 2, kAttr3 = 3, kAttr4 = 4, kInstance0 = 2 };

// The attributes of the mesh programs: a vertex's position and normal, then its instance's model rows and
// colour.
const std::vector<std::pair<unsigned, const char*>> kMeshAttributes = {{kPos, "a_pos"},
                                                                       {kAttr1, "a_normal"},
                                                                       {kInstance0, "i_row0"},
                                                                       {kInstance0 + 1, "i_row1"},
                                                                       {kInstance0 + 2, "i_row2"},
                                                                       {kInstance0 + 3, "i_color"}};

// Per mesh instance: the three rows of its model matrix, then its colour.
constexpr int kInstanceFloats = 16;

using DrawElementsInstancedFn = void (*)(GLenum, GLsizei, GLenum, const void*, GLsizei);
using VertexAttribDivisorFn = void (*)(GLuint, GLuint);

struct GpuMesh {
    GLuint vbo = 0, ibo = 0;
    GLsizei count = 0;
    Vec3 min, max;
};

struct MeshDraw {
    int mesh;
    Mat4 model;
    Color color;
    bool castShadow;
    float depth;
    float det; // of the model's upper 3x3: negative when it mirrors
};

// Instances [first, first + count) of the frame's instance list, drawn with one mesh and winding.
struct Batch {
    int mesh, first, count;
    bool mirrored, castShadow;
};

// ---------------------------------------------------------------------------------------------------------
// Region redraw: the offscreen 3D image and its shadow map are kept from frame to frame (and the screen keeps
// its pixels), and a frame whose camera, light, sizes and settings are those of the last one draws again only
// where its draws differ.

// What a mesh draw is, as compared between frames (no padding: compared and hashed as bytes).
struct DrawKey {
    int mesh;
    int castShadow;
    float model[16];
    float color[4];
};

// One quad of the lines or particles: its four vertices as the shape batch holds them.
struct QuadKey {
    float v[4 * ShapeBatch::kFloatsPerVertex];
};

// Everything global that shapes the 3D image (no padding: compared as bytes).
struct FrameGlobals {
    int fbW, fbH, sceneW, sceneH, fxaaOn, instancing, shadowOn, shadowSize;
    float clear[4];
    float view[16], proj[16];
    float lightDir[3];
    float lighting[10];
    float lightViewProj[16];
    float texelWorld;
};

template <class T>
uint64_t HashOf(const T& item) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&item);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(T); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Pixels [x0, x1) x [y0, y1) of a render target.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool Meets(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    PixelRect Union(const PixelRect& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// The pixels that a set of points covers on a target, through a clip-space matrix. A point behind the eye
// makes the set unbounded: it may cover anything.
class Footprint {
public:
    explicit Footprint(const Mat4& clip) : _clip(clip) {}
    void Add(const Mat4& m, Vec3 p) {
        const Vec4 q = m * Vec4{p.x, p.y, p.z, 1};
        if (!(q.w > 1e-5f)) {
            _unbounded = true;
            return;
        }
        const float x = q.x / q.w, y = q.y / q.w;
        _x0 = std::min(_x0, x), _x1 = std::max(_x1, x);
        _y0 = std::min(_y0, y), _y1 = std::max(_y1, y);
        _any = true;
    }
    void Add(Vec3 p) { Add(_clip, p); }
    // The eight corners of the box [mn, mx] placed by `model`.
    void AddBox(const Mat4& model, Vec3 mn, Vec3 mx) {
        const Mat4 t = _clip * model;
        for (int c = 0; c < 8; ++c)
            Add(t, {(c & 1) ? mx.x : mn.x, (c & 2) ? mx.y : mn.y, (c & 4) ? mx.z : mn.z});
    }
    bool Unbounded() const { return _unbounded; }
    // On a w x h target, grown by `pad` pixels each side and cut to the target.
    PixelRect Pixels(int w, int h, int pad) const {
        if (!_any) return {};
        auto px = [](float ndc, int size) { return (static_cast<double>(ndc) * 0.5 + 0.5) * size; };
        auto clampTo = [](double v, int size) {
            return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size)));
        };
        return {clampTo(std::floor(px(_x0, w)) - pad, w), clampTo(std::floor(px(_y0, h)) - pad, h),
                clampTo(std::ceil(px(_x1, w)) + pad, w), clampTo(std::ceil(px(_y1, h)) + pad, h)};
    }

private:
    Mat4 _clip;
    float _x0 = 1e30f, _y0 = 1e30f, _x1 = -1e30f, _y1 = -1e30f;
    bool _any = false, _unbounded = false;
};

// The area that a few rectangles cover together.
long long UnionArea(const std::vector<PixelRect>& rects) {
    std::vector<int> xs;
    for (const PixelRect& r : rects) xs.insert(xs.end(), {r.x0, r.x1});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    long long area = 0;
    std::vector<std::pair<int, int>> spans;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        spans.clear();
        for (const PixelRect& r : rects)
            if (r.x0 <= xs[i] && r.x1 >= xs[i + 1] && !r.Empty()) spans.push_back({r.y0, r.y1});
        std::sort(spans.begin(), spans.end());
        int top = INT32_MIN;
        long long height = 0;
        for (auto [y0, y1] : spans) {
            y0 = std::max(y0, top);
            if (y1 > y0) height += y1 - y0;
            top = std::max(top, y1);
        }
        area += height * (xs[i + 1] - xs[i]);
    }
    return area;
}

// Where a lit mesh lies in the shadow map, and the heights it spans.
struct Receiver {
    PixelRect texels;
    float yLo, yHi;
};

// Cuts a list of rectangles down to at most `most`. First every rectangle joins an earlier one when their
// union is no larger than the two apart (one inside the other, or overlapping by as much as the union adds);
// then, while too many are left, the two whose union adds the least area are merged. Overlapping ones may
// stay apart: each is cleared on its own, and what they cover is drawn once.
void MergeRects(std::vector<PixelRect>& rects, size_t most) {
    auto extra = [](const PixelRect& a, const PixelRect& b) {
        return a.Union(b).Area() - a.Area() - b.Area();
    };
    size_t n = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        PixelRect r = rects[i];
        if (r.Empty()) continue;
        // Joining may make the merged rectangle swallow others: go round until it settles.
        for (bool joined = true; joined;) {
            joined = false;
            for (size_t j = 0; j < n; ++j)
                if (r.Meets(rects[j]) && extra(r, rects[j]) <= 0) {
                    r = r.Union(rects[j]);
                    rects[j] = rects[--n];
                    joined = true;
                    break;
                }
        }
        rects[n++] = r;
    }
    rects.resize(n);
    while (rects.size() > most) {
        size_t bi = 0, bj = 1;
        long long best = extra(rects[0], rects[1]);
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const long long e = extra(rects[i], rects[j]);
                if (e < best) best = e, bi = i, bj = j;
            }
        rects[bi] = rects[bi].Union(rects[bj]);
        rects[bj] = rects.back();
        rects.pop_back();
    }
}

// Pairs the items of two frames as multisets of equal bytes. `gone` gets the last frame's items without a
// partner, `added` this frame's. False when the paired items are not in the same order in both frames (their
// drawing order, and so the picture where they overlap, may differ).
template <class T>
bool PairFrames(const std::vector<T>& last, const std::vector<T>& now, std::vector<int>& gone,
                std::vector<int>& added, std::vector<std::pair<uint64_t, int>>& index,
                std::vector<char>& used) {
    gone.clear();
    added.clear();
    index.resize(last.size());
    for (size_t i = 0; i < last.size(); ++i) index[i] = {HashOf(last[i]), static_cast<int>(i)};
    std::sort(index.begin(), index.end());
    used.assign(last.size(), 0);
    int previous = -1;
    bool ordered = true;
    for (size_t j = 0; j < now.size(); ++j) {
        const uint64_t h = HashOf(now[j]);
        auto it = std::lower_bound(index.begin(), index.end(), std::pair<uint64_t, int>{h, -1});
        int after = -1, any = -1; // the first free equal item after the last one paired, and the first at all
        for (; it != index.end() && it->first == h; ++it) {
            const int i = it->second;
            if (used[static_cast<size_t>(i)] || !SameBytes(last[static_cast<size_t>(i)], now[j])) continue;
            if (any < 0) any = i;
            if (i > previous) {
                after = i;
                break;
            }
        }
        const int pick = after >= 0 ? after : any;
        if (pick < 0) {
            added.push_back(static_cast<int>(j));
            continue;
        }
        if (pick < previous) ordered = false;
        previous = pick;
        used[static_cast<size_t>(pick)] = 1;
    }
    for (size_t i = 0; i < last.size(); ++i)
        if (!used[i]) gone.push_back(static_cast<int>(i));
    return ordered;
}

// How far the smoothing pass reads around a pixel, in pixels of the 3D image: its widest taps are half its
// longest step (8) along the edge, bilinearly filtered, beside the one-pixel diagonal neighbours.
constexpr int kSmoothReach = 6;
// How far a lit surface reads the shadow map around the point below it, in texels of the widest axis: the
// normal offset (1.5), the kernel's radius (1.6) and the bilinear footprint (1.5), rounded up.
constexpr float kShadowReach = 6.0f;
// The most rectangles of the screen drawn again one by one (each costs the smoothing pass's and the
// overlay's draw calls).
constexpr size_t kMostScreenRects = 8;
// Past this share of the 3D image, a frame is drawn in full.
constexpr double kMostRedrawn = 0.5;

// Inverse transpose of the upper 3x3 of `m`, column-major, for transforming normals.
void NormalMatrix(const Mat4& m, float out[9], float& det) {
    float a = m.At(0, 0), b = m.At(0, 1), c = m.At(0, 2);
    float d = m.At(1, 0), e = m.At(1, 1), f = m.At(1, 2);
    float g = m.At(2, 0), h = m.At(2, 1), i = m.At(2, 2);
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    det = a * A + b * B + c * C;
    float k = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
    // Inverse = adjugate / det = cofactor^T / det; its transpose is cofactor / det.
    const float cof[3][3] = {{A, B, C}, {D, E, F}, {G, H, I}}; // cof[row][col]
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = cof[row][col] * k;
}

Vec3 Rgb(Color c) {
    return {c.r, c.g, c.b};
}

// llvmpipe and softpipe: rasterisers that may report multisampled surfaces without resolving them, and that
// run every branch of a shader for all of its pixels.
bool SoftwareRasteriser() {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
}

} // namespace

struct Renderer::State {
    bool ready = false;
    Font fonts[2];
    GLuint fontTex[2] = {0, 0};
    GlProgram lit, depth, shape, summary;
    std::vector<GpuMesh> meshes;
    int builtin[kMeshKindCount] = {-1, -1, -1, -1, -1, -1, -1};
    GLuint streamVbo = 0, streamIbo = 0;
    GLuint shadowFbo = 0, shadowTex = 0, shadowDepth = 0;
    int shadowSize = 0;
    // The shadow summary: [0] the shadow map summed up across (summarySize x shadowSize), [1] that down
    // (summarySize square), read by the lit shader. summaryChoice: -1 the device decides, 0 off, 1 on.
    GLuint summaryFbo[2] = {0, 0}, summaryTex[2] = {0, 0};
    int summarySize = 0, summaryChoice = -1;
    bool summaryOn = false;
    GlProgram fxaa, blit;
    float sceneScale = 1; // of the 3D image against the framebuffer
    Antialiasing aaMode = Antialiasing::Auto;
    bool fxaaOn = false; // resolved from aaMode at Init
    GLuint sceneFbo = 0, sceneTex = 0, sceneDepth = 0, quadVbo = 0;
    int sceneW = 0, sceneH = 0;

    int fbW = 0, fbH = 0;
    Color clear;
    Mat4 view, proj, viewProj;
    Vec3 camPos, camRight{1, 0, 0}, camUp{0, 1, 0};
    float pixelPerDistance = 0, pixelConst = 0;
    Vec3 lightDir{0.4f, -1.0f, 0.3f};
    Lighting lighting;

    std::vector<MeshDraw> opaque, transparent;
    std::vector<Batch> opaqueBatches, transparentBatches;
    std::vector<float> instanceData;
    GLuint instanceVbo = 0;
    bool instancingAvailable = false, instancingAllowed = true, instancing = false;
    DrawElementsInstancedFn drawElementsInstanced = nullptr;
    VertexAttribDivisorFn vertexAttribDivisor = nullptr;
    ShapeBatch lines, particles, overlay;
    std::unordered_set<int> warnedMeshes;
    FrameStats stats;

    // The light's box of this frame (light space: rows `lightAxes`), fitted by FitLight.
    Vec3 lightAxes[3], lightLo, lightHi;
    // Region redraw: whether it may be used; what the last frame drew; this frame's draws and dirty
    // rectangles.
    bool regionAllowed = true, redrawAll = false;
    bool framebufferKept = false; // the screen keeps its pixels from one frame to the next
    bool keptValid = false;
    // The kept shadow map's and 3D image's depth is 0 everywhere (a region frame puts it back inside its
    // rectangles once drawn), so the next region frame need clear only its own rectangles.
    bool shadowDepthZero = false, sceneDepthZero = false;
    FrameGlobals keptGlobals{};
    std::vector<DrawKey> keptOpaque, keptTransparent, opaqueKeys, transparentKeys;
    std::vector<QuadKey> keptLines, keptParticles, lineKeys, particleKeys, keptOverlay, overlayKeys;
    std::vector<PixelRect> shadowRects, sceneRects, outRects;
    bool screenFull = false; // the screen is drawn in full this frame (too much of it changed)
    std::vector<Batch> shadowBatches;
    std::vector<Receiver> receivers;
    std::vector<char> opaqueIn, transparentIn, casterIn;
    std::vector<int> gone, added;
    std::vector<std::pair<uint64_t, int>> pairIndex;
    std::vector<char> pairUsed;

    bool ValidMesh(int id) {
        if (id >= 0 && id < static_cast<int>(meshes.size()) && meshes[id].vbo) return true;
        if (warnedMeshes.insert(id).second)
            Log::Warning("Renderer: DrawMesh with unknown mesh id " + std::to_string(id));
        return false;
    }
    void Draw(GLsizei indexCount, GLsizei instances);
    // `uploaded`: the batch's one chunk is still in the stream buffers from the last call (drawn again
    // in another rectangle).
    void DrawShapes(const ShapeBatch& batch, const Mat4& matrix, bool uploaded = false);
    bool UploadGlyphs();
    void SortDraws();
    void BuildBatches(bool filtered);
    void DrawBatches(const std::vector<Batch>& batches, bool normals, int attrs, bool castersOnly);
    void UseLit(const Mat4& lightViewProj, bool shadowOn, float texelWorld);
    void Submit();
    void FindInstancing();
    bool FitLight(Mat4& lightViewProj, float& texelWorld);
    void DrawShadowMap(const Mat4& lightViewProj, bool regions);
    void DrawScenePasses(const Mat4& lightViewProj, bool shadowOn, float texelWorld);
    bool CreateShadowTarget();
    bool CreateSummaryTarget();
    void ReleaseSummaryTarget();
    bool BuildLit();
    bool SetUpLit(bool wanted);
    void DrawSummary();
    void SceneSize(int& w, int& h) const;
    bool BindSceneTarget();
    void ReleaseSceneTarget();
    void ResolveFxaa();
    void RecordKeys();
    FrameGlobals Globals(const Mat4& lightViewProj, float texelWorld, bool shadowOn) const;
    bool FindDirty(const Mat4& lightViewProj, float texelWorld, bool shadowOn, bool glyphsChanged);
    void MarkOverlaps(const Mat4& lightViewProj);
};

Renderer::Renderer() : _s(std::make_unique<State>()) {}
Renderer::~Renderer() {
    Shutdown();
}
bool Renderer::Ready() const {
    return _s->ready;
}
int Renderer::FrameWidth() const {
    return _s->fbW;
}
int Renderer::FrameHeight() const {
    return _s->fbH;
}
const Font& Renderer::GetFont(FontFace face) const {
    return _s->fonts[face == FontFace::Bold ? 1 : 0];
}

size_t Renderer::BakeMoreGlyphs(size_t count) {
    size_t left = 0;
    for (Font& f : _s->fonts) {
        const size_t before = f.GlyphsBaked();
        left += f.BakeMore(count);
        count -= std::min(count, f.GlyphsBaked() - before);
    }
    return left;
}

bool Renderer::Init(const std::string& fontDir) {
    Shutdown();
    State& s = *_s;
    const char* files[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
    for (int i = 0; i < 2; ++i) {
        std::string path = fontDir.empty() ? files[i] : fontDir + "/" + files[i];
        if (!s.fonts[i].Load(path)) return false;
    }

    const auto& meshAttrs = kMeshAttributes;
    const std::vector<std::pair<unsigned, const char*>> shapeAttrs = {
        {kPos, "a_pos"}, {kAttr1, "a_local"}, {kAttr2, "a_params"}, {kAttr3, "a_extra"}, {kAttr4, "a_color"}};
    if (!s.depth.Build("depth", kDepthVs, kDepthFs, meshAttrs) ||
        !s.shape.Build("shape", kShapeVs, kShapeFs, shapeAttrs) ||
        !s.fxaa.Build("fxaa", kPostVs, kFxaaFs, {{kPos, "a_pos"}}) ||
        !s.blit.Build("blit", kPostVs, kBlitFs, {{kPos, "a_pos"}}) ||
        !s.summary.Build("shadow summary", kPostVs, kSummaryFs, {{kPos, "a_pos"}})) {
        Shutdown();
        return false;
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int i = 0; i < 2; ++i) {
        const Font& f = s.fonts[i];
        glGenTextures(1, &s.fontTex[i]);
        glBindTexture(GL_TEXTURE_2D, s.fontTex[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, f.AtlasWidth(), f.AtlasHeight(), 0, GL_ALPHA,
                     GL_UNSIGNED_BYTE, f.Atlas().data());
        int first = 0, end = 0;
        s.fonts[i].TakeChangedRows(first, end); // all of it is on the GPU now
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glGenBuffers(1, &s.streamVbo);
    glGenBuffers(1, &s.streamIbo);
    glGenBuffers(1, &s.instanceVbo);
    s.FindInstancing();
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &s.quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);

    s.ready = true;
    SetAntialiasing(s.aaMode);
    s.builtin[static_cast<int>(MeshKind::Box)] = CreateMesh(MakeBox({1, 1, 1}));
    s.builtin[static_cast<int>(MeshKind::RoundedBox)] = CreateMesh(MakeRoundedBox({1, 1, 1}, 0.12f, 6));
    s.builtin[static_cast<int>(MeshKind::Cylinder)] = CreateMesh(MakeCylinder(0.5f, 1, 32));
    s.builtin[static_cast<int>(MeshKind::Sphere)] = CreateMesh(MakeSphere(0.5f, 32));
    s.builtin[static_cast<int>(MeshKind::Plane)] = CreateMesh(MakePlane({1, 1}));
    s.builtin[static_cast<int>(MeshKind::Roof)] = CreateMesh(MakeRoof({1, 1, 1}));
    // A thin box keeps both sides of the quad lit and visible.
    s.builtin[static_cast<int>(MeshKind::Quad)] = CreateMesh(MakeBox({1, 1, 0.001f}));
    if (!s.CreateShadowTarget())
        Log::Info("Renderer: no shadow map on this device; drawing without cast shadows");
    if (!s.SetUpLit(s.summaryChoice == 1 || (s.summaryChoice < 0 && !SoftwareRasteriser()))) {
        Shutdown();
        return false;
    }

    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        Log::Error("Renderer: GL error " + std::to_string(err) + " while initialising");
        Shutdown();
        return false;
    }
    return true;
}

// The lit program, with the shadow summary's early answers where it is on.
bool Renderer::State::BuildLit() {
    std::string fs = kLitFs;
    if (summaryOn) fs.insert(fs.find('\n') + 1, "#define SHADOW_SUMMARY\n");
    return lit.Build("lit", kLitVs, fs, kMeshAttributes);
}

// The lit program and, where `wanted` and it can be made, the shadow summary (the program falls back to no
// summary when its summary form does not build). False when the lit program does not build at all.
bool Renderer::State::SetUpLit(bool wanted) {
    if (!wanted) ReleaseSummaryTarget();
    summaryOn = wanted && (summaryFbo[0] || CreateSummaryTarget());
    if (BuildLit()) return true;
    if (!summaryOn) return false;
    ReleaseSummaryTarget();
    summaryOn = false;
    return BuildLit();
}

// Each summary texel covers 8 x 8 texels of the shadow map and 4 more on every side: the reach of the lit
// shader's taps (1.6 texels, and the bilinear footprint) around any point of those 8 x 8, with a texel to
// spare where sampling rounds the other way.
bool Renderer::State::CreateSummaryTarget() {
    if (!shadowFbo || shadowSize % 8 != 0) return false;
    summarySize = shadowSize / 8;
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        glGenTextures(1, &summaryTex[i]);
        glBindTexture(GL_TEXTURE_2D, summaryTex[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, summarySize, i == 0 ? shadowSize : summarySize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &summaryFbo[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, summaryFbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, summaryTex[i], 0);
        ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) ReleaseSummaryTarget();
    return ok;
}

void Renderer::State::ReleaseSummaryTarget() {
    for (int i = 0; i < 2; ++i) {
        if (summaryFbo[i]) glDeleteFramebuffers(1, &summaryFbo[i]);
        if (summaryTex[i]) glDeleteTextures(1, &summaryTex[i]);
        summaryFbo[i] = summaryTex[i] = 0;
    }
    summarySize = 0;
}

bool Renderer::State::CreateShadowTarget() {
    GLint maxTex = 0, maxRb = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
    shadowSize = std::min({1024, static_cast<int>(maxTex), static_cast<int>(maxRb)});
    if (shadowSize < 512) return false;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, shadowSize, shadowSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &shadowDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, shadowDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, shadowSize, shadowSize);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shadowTex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, shadowDepth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!ok) {
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteRenderbuffers(1, &shadowDepth);
        glDeleteTextures(1, &shadowTex);
        shadowFbo = shadowDepth = shadowTex = 0;
    }
    return ok;
}

void Renderer::Shutdown() {
    State& s = *_s;
    if (s.ready) {
        for (GpuMesh& m : s.meshes) {
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        glDeleteTextures(2, s.fontTex);
        glDeleteBuffers(1, &s.streamVbo);
        glDeleteBuffers(1, &s.streamIbo);
        glDeleteBuffers(1, &s.instanceVbo);
        if (s.shadowFbo) glDeleteFramebuffers(1, &s.shadowFbo);
        if (s.shadowDepth) glDeleteRenderbuffers(1, &s.shadowDepth);
        if (s.shadowTex) glDeleteTextures(1, &s.shadowTex);
        s.ReleaseSummaryTarget();
        glDeleteBuffers(1, &s.quadVbo);
        s.ReleaseSceneTarget();
    }
    Antialiasing keep = s.aaMode;
    const bool keepInstancing = s.instancingAllowed;
    const float keepScale = s.sceneScale;
    const bool keepRegions = s.regionAllowed, keepFramebuffer = s.framebufferKept;
    const int keepSummary = s.summaryChoice;
    s.fxaa.Release();
    s.blit.Release();
    s.lit.Release();
    s.depth.Release();
    s.shape.Release();
    s.summary.Release();
    _s = std::make_unique<State>();
    _s->aaMode = keep;
    _s->instancingAllowed = keepInstancing;
    _s->sceneScale = keepScale;
    _s->regionAllowed = keepRegions;
    _s->framebufferKept = keepFramebuffer;
    _s->summaryChoice = keepSummary;
}

// Instanced drawing: core in OpenGL ES 3, an extension on ES 2 and WebGL 1 (ANGLE_instanced_arrays, which
// nearly every browser has). Without it every mesh instance is a draw call of its own.
void Renderer::State::FindInstancing() {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string extensions = ext ? ext : "";
    auto has = [&](const char* name) {
        const std::string n = name;
        for (size_t at = extensions.find(n); at != std::string::npos; at = extensions.find(n, at + 1)) {
            const size_t end = at + n.size();
            if ((at == 0 || extensions[at - 1] == ' ') &&
                (end == extensions.size() || extensions[end] == ' '))
                return true;
        }
        return false;
    };
#ifdef __EMSCRIPTEN__
    if (has("GL_ANGLE_instanced_arrays") || has("ANGLE_instanced_arrays")) {
        drawElementsInstanced = &glDrawElementsInstancedANGLE;
        vertexAttribDivisor = &glVertexAttribDivisorANGLE;
    }
#else
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool es3 = version && std::string(version).find("OpenGL ES 3") != std::string::npos;
    const char* names[][2] = {{"glDrawElementsInstanced", "glVertexAttribDivisor"},
                              {"glDrawElementsInstancedEXT", "glVertexAttribDivisorEXT"},
                              {"glDrawElementsInstancedANGLE", "glVertexAttribDivisorANGLE"}};
    const bool wanted[] = {es3, has("GL_EXT_instanced_arrays"), has("GL_ANGLE_instanced_arrays")};
    for (int i = 0; i < 3 && !drawElementsInstanced; ++i) {
        if (!wanted[i]) continue;
        auto draw = reinterpret_cast<DrawElementsInstancedFn>(SDL_GL_GetProcAddress(names[i][0]));
        auto divisor = reinterpret_cast<VertexAttribDivisorFn>(SDL_GL_GetProcAddress(names[i][1]));
        if (draw && divisor) {
            drawElementsInstanced = draw;
            vertexAttribDivisor = divisor;
        }
    }
#endif
    instancingAvailable = drawElementsInstanced != nullptr;
    instancing = instancingAvailable && instancingAllowed;
}

void Renderer::AllowInstancing(bool allowed) {
    _s->instancingAllowed = allowed;
    _s->instancing = _s->instancingAvailable && allowed;
}

void Renderer::SetAntialiasing(Antialiasing mode) {
    State& s = *_s;
    s.aaMode = mode;
    if (!s.ready) return;
    bool fxaa = mode == Antialiasing::Fxaa;
    if (mode == Antialiasing::Auto) {
        // Software rasterisers may report multisampled surfaces without resolving them.
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        fxaa = samples < 2 || SoftwareRasteriser();
    }
    s.fxaaOn = fxaa;
    if (!fxaa) s.ReleaseSceneTarget();
}

Antialiasing Renderer::GetAntialiasing() const {
    return _s->fxaaOn ? Antialiasing::Fxaa : Antialiasing::Native;
}

void Renderer::State::ReleaseSceneTarget() {
    if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
    if (sceneTex) glDeleteTextures(1, &sceneTex);
    if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
    sceneFbo = sceneTex = sceneDepth = 0;
    sceneW = sceneH = 0;
}

// Binds the offscreen target of the 3D pass, (re)made at the frame's size. False when it cannot be made;
// the frame is then drawn straight to the screen.
void Renderer::State::SceneSize(int& w, int& h) const {
    w = std::max(1, static_cast<int>(std::lround(fbW * sceneScale)));
    h = std::max(1, static_cast<int>(std::lround(fbH * sceneScale)));
}

bool Renderer::State::BindSceneTarget() {
    int w = 0, h = 0;
    SceneSize(w, h);
    if (sceneFbo && sceneW == w && sceneH == h) {
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        return true;
    }
    ReleaseSceneTarget();
    keptValid = false;
    glGenTextures(1, &sceneTex);
    glBindTexture(GL_TEXTURE_2D, sceneTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ReleaseSceneTarget();
        Log::Warning("Renderer: no offscreen target for the 3D image; drawing straight to the screen");
        fxaaOn = false;
        sceneScale = 1;
        return false;
    }
    sceneW = w;
    sceneH = h;
    return true;
}

// The offscreen 3D image onto the screen: edge-smoothed, or stretched as it is.
void Renderer::State::ResolveFxaa() {
    STATE(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    STATE(glViewport(0, 0, fbW, fbH));
    STATE(glDisable(GL_DEPTH_TEST));
    STATE(glDisable(GL_CULL_FACE));
    STATE(glDisable(GL_BLEND));
    GlProgram& program = fxaaOn ? fxaa : blit;
    STATE(program.Use());
    STATE(glUniform1i(program.Uniform("u_scene"), 0));
    if (fxaaOn) STATE(glUniform2f(fxaa.Uniform("u_texel"), 1.0f / sceneW, 1.0f / sceneH));
    STATE(glActiveTexture(GL_TEXTURE0));
    STATE(glBindTexture(GL_TEXTURE_2D, sceneTex));
    STATE(glBindBuffer(GL_ARRAY_BUFFER, quadVbo));
    STATE(glEnableVertexAttribArray(kPos));
    STATE(glDisableVertexAttribArray(kAttr1));
    STATE(glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    Draw(6, 1);
}

void Renderer::SetSceneScale(float scale) {
    _s->sceneScale = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
}

float Renderer::SceneScale() const {
    return _s->sceneScale;
}

int Renderer::CreateMesh(const MeshData& mesh) {
    State& s = *_s;
    if (!s.ready) return -1;
    size_t n = mesh.VertexCount();
    bool ok = n > 0 && mesh.positions.size() == n * 3 && mesh.normals.size() == n * 3 && n <= 65536 &&
              !mesh.indices.empty() && mesh.indices.size() % 3 == 0;
    for (size_t i = 0; ok && i < mesh.indices.size(); ++i) ok = mesh.indices[i] < n;
    if (!ok) {
        Log::Error(
            "Renderer: mesh rejected: expected matching positions and normals (at most 65536 vertices) and "
            "whole triangles of in-range indices");
        return -1;
    }
    std::vector<float> interleaved;
    interleaved.reserve(n * 6);
    for (size_t i = 0; i < n; ++i) {
        interleaved.insert(interleaved.end(), mesh.positions.begin() + 3 * i,
                           mesh.positions.begin() + 3 * i + 3);
        interleaved.insert(interleaved.end(), mesh.normals.begin() + 3 * i, mesh.normals.begin() + 3 * i + 3);
    }
    GpuMesh g;
    mesh.Bounds(g.min, g.max);
    g.count = static_cast<GLsizei>(mesh.indices.size());
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                 interleaved.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint16_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    s.meshes.push_back(g);
    return static_cast<int>(s.meshes.size() - 1);
}

int Renderer::BuiltinMesh(MeshKind mesh) const {
    return _s->builtin[static_cast<int>(mesh)];
}

void Renderer::BeginFrame(int fbWidth, int fbHeight, Color clear) {
    State& s = *_s;
    s.fbW = std::max(1, fbWidth);
    s.fbH = std::max(1, fbHeight);
    s.clear = clear;
    s.opaque.clear();
    s.transparent.clear();
    s.lines.Clear();
    s.particles.Clear();
    s.overlay.Clear();
}

void Renderer::SetCamera(const Mat4& view, const Mat4& proj, Vec3 lightDir) {
    State& s = *_s;
    s.view = view;
    s.proj = proj;
    s.viewProj = proj * view;
    Mat4 inv = view.Inverse();
    s.camPos = {inv.At(0, 3), inv.At(1, 3), inv.At(2, 3)};
    s.camRight = Vec3{view.At(0, 0), view.At(0, 1), view.At(0, 2)}.Normalized();
    s.camUp = Vec3{view.At(1, 0), view.At(1, 1), view.At(1, 2)}.Normalized();
    // Size of one framebuffer pixel in world units: grows with distance under a perspective projection,
    // constant under an orthographic one.
    bool perspective = std::fabs(proj.At(3, 3)) < 0.5f;
    float f = std::fabs(proj.At(1, 1)) > 1e-6f ? std::fabs(proj.At(1, 1)) : 1.0f;
    const float height = s.sceneScale < 0.999f ? s.fbH * s.sceneScale : static_cast<float>(s.fbH);
    s.pixelPerDistance = perspective ? 2.0f / (f * height) : 0.0f;
    s.pixelConst = perspective ? 0.0f : 2.0f / (f * height);
    s.lines.SetWorldPixelScale(s.camPos, s.pixelPerDistance, s.pixelConst);
    s.particles.SetWorldPixelScale(s.camPos, s.pixelPerDistance, s.pixelConst);
    Vec3 l = lightDir.Normalized();
    s.lightDir = l.SqrMagnitude() > 0 ? l : Vec3{0, -1, 0};
}

void Renderer::SetLighting(const Lighting& lighting) {
    _s->lighting = lighting;
}

void Renderer::DrawMesh(int meshId, const Mat4& model, Color color, bool castShadow) {
    State& s = *_s;
    if (!s.ready || color.a <= 0 || !s.ValidMesh(meshId)) return;
    (color.a < 0.999f ? s.transparent : s.opaque).push_back({meshId, model, color, castShadow, 0, 1});
}

void Renderer::DrawLine(Vec3 a, Vec3 b, float width, Color color) {
    Vec3 d = b - a;
    float len = d.Magnitude();
    if (len < 1e-6f || width <= 0) return;
    Vec3 ax = d / len;
    Vec3 ay = Vec3{-d.z, 0, d.x}.Normalized();
    if (ay.SqrMagnitude() == 0) ay = {1, 0, 0}; // vertical segment
    _s->lines.RoundRect((a + b) * 0.5f, ax, ay, {len * 0.5f, width * 0.5f}, 0, color);
}

void Renderer::DrawParticle(Vec3 pos, float size, Color c, bool round, float rotationDeg) {
    State& s = *_s;
    if (size <= 0) return;
    float r = rotationDeg * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
    Vec3 ax = s.camRight * cs + s.camUp * sn;
    Vec3 ay = s.camUp * cs - s.camRight * sn;
    float h = size * 0.5f;
    s.particles.RoundRect(pos, ax, ay, {h, h}, round ? h : 0, c);
}

void Renderer::DrawRect(float x, float y, float w, float h, Color c, float cornerRadius) {
    if (w <= 0 || h <= 0) return;
    _s->overlay.RoundRect2D({x + w * 0.5f, y + h * 0.5f}, {w * 0.5f, h * 0.5f}, cornerRadius, 0, c);
}

void Renderer::DrawRectFill(float x, float y, float w, float h, float fillAmount, Color c,
                            float cornerRadius) {
    fillAmount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (w <= 0 || h <= 0 || fillAmount <= 0) return;
    float clipX = -w * 0.5f + w * fillAmount;
    _s->overlay.RoundRect2D({x + w * 0.5f, y + h * 0.5f}, {w * 0.5f, h * 0.5f}, cornerRadius, 0, c, 0,
                            fillAmount >= 1 ? ShapeBatch::kNoClip : clipX);
}

void Renderer::DrawShadowRect(float x, float y, float w, float h, float cornerRadius, float blur, Color c) {
    if (w <= 0 || h <= 0) return;
    _s->overlay.RoundRect2D({x + w * 0.5f, y + h * 0.5f}, {w * 0.5f, h * 0.5f}, cornerRadius, 0, c,
                            std::max(blur, 0.5f));
}

void Renderer::DrawCircle(float cx, float cy, float radius, Color c, float ringWidth) {
    if (radius <= 0) return;
    _s->overlay.RoundRect2D({cx, cy}, {radius, radius}, radius, 0, c, 0, ShapeBatch::kNoClip,
                            std::max(ringWidth, 0.0f));
}

void Renderer::DrawTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) {
    _s->overlay.Triangle2D(a, b, c, color);
}

void Renderer::DrawText(std::string_view utf8, float x, float y, float pixelHeight, Color c, HAlign h,
                        VAlign v, FontFace face) {
    State& s = *_s;
    int fi = face == FontFace::Bold ? 1 : 0;
    TextLayout layout = LayoutText(s.fonts[fi], utf8, pixelHeight, h, v);
    if (layout.quads.empty()) return;
    // Half a screen pixel of edge ramp, in atlas-value units.
    float smoothing = 0.5f * Font::kSdfValuePerPixel / layout.scale;
    auto mode = fi == 1 ? ShapeBatch::kTextBold : ShapeBatch::kTextRegular;
    for (const GlyphQuad& q : layout.quads) {
        s.fonts[fi].Bake(q.glyph); // a glyph's distance field is made when it is first drawn
        s.overlay.Glyph2D(x + q.x0, y + q.y0, x + q.x1, y + q.y1, q.u0, q.v0, q.u1, q.v1, c, mode, smoothing);
    }
}

Vec2 Renderer::MeasureText(std::string_view utf8, float pixelHeight, FontFace face) const {
    TextLayout layout = LayoutText(GetFont(face), utf8, pixelHeight);
    return {layout.width, layout.height};
}

void Renderer::DrawIcon(Icon id, float cx, float cy, float size, Color c) {
    PaintIcon(_s->overlay, id, cx, cy, size, c);
}

// ---------------------------------------------------------------------------------------------------------
// Frame submission.

void Renderer::State::Draw(GLsizei indexCount, GLsizei instances) {
    ++stats.drawCalls;
    stats.triangles += indexCount / 3 * instances;
}

// The atlas rows whose glyphs were made since the last upload (whole rows: WebGL 1 has no row length).
bool Renderer::State::UploadGlyphs() {
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        int first = 0, end = 0;
        if (!fonts[i].TakeChangedRows(first, end)) continue;
        const Font& f = fonts[i];
        glBindTexture(GL_TEXTURE_2D, fontTex[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, f.AtlasWidth(), end - first, GL_ALPHA, GL_UNSIGNED_BYTE,
                        f.Atlas().data() + static_cast<size_t>(first) * f.AtlasWidth());
        any = true;
    }
    return any;
}

void Renderer::State::DrawShapes(const ShapeBatch& batch, const Mat4& matrix, bool uploaded) {
    if (batch.Empty()) return;
    uploaded = uploaded && batch.Chunks().size() == 1;
    UploadGlyphs();
    STATE(shape.Use());
    STATE(glUniformMatrix4fv(shape.Uniform("u_matrix"), 1, GL_FALSE, matrix.m));
    STATE(glUniform1i(shape.Uniform("u_font0"), 0));
    STATE(glUniform1i(shape.Uniform("u_font1"), 1));
    STATE(glActiveTexture(GL_TEXTURE0));
    STATE(glBindTexture(GL_TEXTURE_2D, fontTex[0]));
    STATE(glActiveTexture(GL_TEXTURE1));
    STATE(glBindTexture(GL_TEXTURE_2D, fontTex[1]));
    for (unsigned a = 0; a <= kAttr4; ++a) STATE(glEnableVertexAttribArray(a));
    const GLsizei stride = ShapeBatch::kFloatsPerVertex * sizeof(float);
    for (const ShapeBatch::Chunk& ch : batch.Chunks()) {
        STATE(glBindBuffer(GL_ARRAY_BUFFER, streamVbo));
        if (!uploaded)
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ch.vertices.size() * sizeof(float)),
                         ch.vertices.data(), GL_STREAM_DRAW);
        STATE(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo));
        if (!uploaded)
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(ch.indices.size() * sizeof(uint16_t)), ch.indices.data(),
                         GL_STREAM_DRAW);
        auto at = [](int floats) {
            return reinterpret_cast<const void*>(static_cast<uintptr_t>(floats * sizeof(float)));
        };
        STATE(glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, stride, at(0)));
        STATE(glVertexAttribPointer(kAttr1, 2, GL_FLOAT, GL_FALSE, stride, at(3)));
        STATE(glVertexAttribPointer(kAttr2, 4, GL_FLOAT, GL_FALSE, stride, at(5)));
        STATE(glVertexAttribPointer(kAttr3, 4, GL_FLOAT, GL_FALSE, stride, at(9)));
        STATE(glVertexAttribPointer(kAttr4, 4, GL_FLOAT, GL_FALSE, stride, at(13)));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ch.indices.size()), GL_UNSIGNED_SHORT, nullptr);
        Draw(static_cast<GLsizei>(ch.indices.size()), 1);
    }
    for (unsigned a = kAttr2; a <= kAttr4; ++a) STATE(glDisableVertexAttribArray(a));
    STATE(glActiveTexture(GL_TEXTURE0));
}

// Sorts the frame's meshes: opaque ones grouped by shadow casting (grounds first), mesh and winding, then the
// see-through ones back to front.
void Renderer::State::SortDraws() {
    for (MeshDraw& d : opaque) {
        float nm[9];
        NormalMatrix(d.model, nm, d.det);
    }
    for (MeshDraw& d : transparent) {
        float nm[9];
        NormalMatrix(d.model, nm, d.det);
        d.depth = view.MultiplyPoint({d.model.At(0, 3), d.model.At(1, 3), d.model.At(2, 3)}).z;
    }
    // Grounds (the meshes that cast no shadow) first: what stands on them wins where their surfaces meet.
    auto key = [](const MeshDraw& d) {
        return (d.castShadow ? 1 << 20 : 0) + d.mesh * 2 + (d.det < 0 ? 1 : 0);
    };
    std::stable_sort(opaque.begin(), opaque.end(),
                     [&](const MeshDraw& a, const MeshDraw& b) { return key(a) < key(b); });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const MeshDraw& a, const MeshDraw& b) { return a.depth > b.depth; });
}

// Groups the sorted meshes into batches and uploads their instances: each run of the same mesh and winding
// (and, opaque, shadow casting) is one batch. `filtered` keeps only the draws marked in opaqueIn and
// transparentIn for the main passes, and builds the shadow pass's own batches of the casters in casterIn.
void Renderer::State::BuildBatches(bool filtered) {
    instanceData.clear();
    opaqueBatches.clear();
    transparentBatches.clear();
    shadowBatches.clear();
    auto group = [&](const std::vector<MeshDraw>& list, const std::vector<char>* in, std::vector<Batch>& out,
                     bool byShadow) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (in && !(*in)[i]) continue;
            const MeshDraw& d = list[i];
            const bool mirrored = d.det < 0;
            const int first = static_cast<int>(instanceData.size() / kInstanceFloats);
            if (out.empty() || out.back().mesh != d.mesh || out.back().mirrored != mirrored ||
                (byShadow && out.back().castShadow != d.castShadow) ||
                out.back().first + out.back().count != first)
                out.push_back({d.mesh, first, 0, mirrored, d.castShadow});
            ++out.back().count;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) instanceData.push_back(d.model.At(r, c));
            instanceData.insert(instanceData.end(),
                                {d.color.r, d.color.g, d.color.b, std::clamp(d.color.a, 0.0f, 1.0f)});
        }
    };
    group(opaque, filtered ? &opaqueIn : nullptr, opaqueBatches, true);
    group(transparent, filtered ? &transparentIn : nullptr, transparentBatches, false);
    if (filtered) group(opaque, &casterIn, shadowBatches, true);
    if (instanceData.empty() || !instancing) return;
    STATE(glBindBuffer(GL_ARRAY_BUFFER, instanceVbo));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)),
                 instanceData.data(), GL_STREAM_DRAW);
}

// Draws batches with the bound program: `attrs` instance attributes (the three model rows, and the colour
// when 4) per instance, from the instance buffer with instancing, or set one instance at a time without it.
void Renderer::State::DrawBatches(const std::vector<Batch>& batches, bool normals, int attrs,
                                  bool castersOnly) {
    if (batches.empty()) return;
    STATE(glEnableVertexAttribArray(kPos));
    if (normals)
        STATE(glEnableVertexAttribArray(kAttr1));
    else
        STATE(glDisableVertexAttribArray(kAttr1));
    for (int a = 0; a < 4; ++a) {
        const unsigned loc = kInstance0 + static_cast<unsigned>(a);
        if (instancing && a < attrs) {
            STATE(glEnableVertexAttribArray(loc));
            STATE(vertexAttribDivisor(loc, 1));
        } else {
            STATE(glDisableVertexAttribArray(loc));
        }
    }
    int boundMesh = -1;
    int front = -1;
    const GLsizei stride = kInstanceFloats * sizeof(float);
    for (const Batch& b : batches) {
        if (castersOnly && !b.castShadow) continue;
        const GpuMesh& m = meshes[b.mesh];
        if (boundMesh != b.mesh) {
            STATE(glBindBuffer(GL_ARRAY_BUFFER, m.vbo));
            STATE(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo));
            STATE(glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr));
            if (normals)
                STATE(glVertexAttribPointer(kAttr1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                            reinterpret_cast<const void*>(3 * sizeof(float))));
            boundMesh = b.mesh;
        }
        const int wantFront = b.mirrored ? GL_CCW : GL_CW; // a mirroring model matrix flips the winding
        if (front != wantFront) {
            STATE(glFrontFace(static_cast<GLenum>(wantFront)));
            front = wantFront;
        }
        if (instancing) {
            STATE(glBindBuffer(GL_ARRAY_BUFFER, instanceVbo));
            for (int a = 0; a < attrs; ++a) {
                const size_t offset =
                    (static_cast<size_t>(b.first) * kInstanceFloats + a * 4) * sizeof(float);
                STATE(glVertexAttribPointer(kInstance0 + static_cast<unsigned>(a), 4, GL_FLOAT, GL_FALSE,
                                            stride, reinterpret_cast<const void*>(offset)));
            }
            boundMesh = -2; // the array buffer is the instance buffer now; the mesh's pointers stay valid
            drawElementsInstanced(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr, b.count);
            Draw(m.count, b.count);
            boundMesh = b.mesh;
        } else {
            for (int i = 0; i < b.count; ++i) {
                const float* inst = instanceData.data() + static_cast<size_t>(b.first + i) * kInstanceFloats;
                for (int a = 0; a < attrs; ++a)
                    STATE(glVertexAttrib4fv(kInstance0 + static_cast<unsigned>(a), inst + a * 4));
                glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr);
                Draw(m.count, 1);
            }
        }
    }
    if (instancing)
        for (int a = 0; a < 4; ++a) STATE(vertexAttribDivisor(kInstance0 + static_cast<unsigned>(a), 0));
    for (int a = 0; a < 4; ++a) STATE(glDisableVertexAttribArray(kInstance0 + static_cast<unsigned>(a)));
    STATE(glFrontFace(GL_CW));
}

void Renderer::State::UseLit(const Mat4& lightViewProj, bool shadowOn, float texelWorld) {
    STATE(lit.Use());
    STATE(glUniformMatrix4fv(lit.Uniform("u_viewProj"), 1, GL_FALSE, viewProj.m));
    STATE(glUniformMatrix4fv(lit.Uniform("u_lightViewProj"), 1, GL_FALSE, lightViewProj.m));
    STATE(glUniform1f(lit.Uniform("u_normalOffset"), texelWorld * 1.5f));
    Vec3 toLight = -lightDir;
    STATE(glUniform3f(lit.Uniform("u_toLight"), toLight.x, toLight.y, toLight.z));
    STATE(glUniform3f(lit.Uniform("u_camPos"), camPos.x, camPos.y, camPos.z));
    Vec3 sky = Rgb(lighting.sky), ground = Rgb(lighting.ground), sun = Rgb(lighting.sun);
    STATE(glUniform3f(lit.Uniform("u_sky"), sky.x, sky.y, sky.z));
    STATE(glUniform3f(lit.Uniform("u_ground"), ground.x, ground.y, ground.z));
    STATE(glUniform3f(lit.Uniform("u_sun"), sun.x, sun.y, sun.z));
    STATE(glUniform1f(lit.Uniform("u_shadowStrength"), std::clamp(lighting.shadowStrength, 0.0f, 1.0f)));
    STATE(glUniform1f(lit.Uniform("u_shadowOn"), shadowOn ? 1.0f : 0.0f));
    STATE(glUniform1f(lit.Uniform("u_texel"), shadowSize > 0 ? 1.0f / shadowSize : 0.0f));
    STATE(glUniform1i(lit.Uniform("u_shadowMap"), 2));
    STATE(glActiveTexture(GL_TEXTURE2));
    STATE(glBindTexture(GL_TEXTURE_2D, shadowOn ? shadowTex : 0));
    if (summaryOn) {
        STATE(glUniform1i(lit.Uniform("u_summary"), 3));
        STATE(glActiveTexture(GL_TEXTURE3));
        STATE(glBindTexture(GL_TEXTURE_2D, shadowOn ? summaryTex[1] : 0));
    }
    STATE(glActiveTexture(GL_TEXTURE0));
}

namespace {
// Whether any part of the mesh's box may show through the camera: false when all eight corners lie beyond
// one side of the view volume.
bool InView(const GpuMesh& m, const Mat4& model, const Mat4& viewProj) {
    const Mat4 t = viewProj * model;
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 8; ++c) {
        Vec4 q = t * Vec4{(c & 1) ? m.max.x : m.min.x, (c & 2) ? m.max.y : m.min.y,
                          (c & 4) ? m.max.z : m.min.z, 1};
        outside[0] += q.x < -q.w;
        outside[1] += q.x > q.w;
        outside[2] += q.y < -q.w;
        outside[3] += q.y > q.w;
        outside[4] += q.z < -q.w;
        outside[5] += q.z > q.w;
    }
    for (int n : outside)
        if (n == 8) return false;
    return true;
}
} // namespace

// Fits the light's box around the casters the camera shows. False when there is no shadow map to draw.
bool Renderer::State::FitLight(Mat4& lightViewProj, float& texelWorld) {
    if (!shadowFbo || lighting.shadowStrength <= 0) return false;
    // Light space: rows are the light's right, up and travel direction.
    Vec3 z = lightDir;
    Vec3 up = std::fabs(z.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Vec3 x = Cross(up, z).Normalized();
    Vec3 y = Cross(z, x);
    Mat4 lv;
    const Vec3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        lightAxes[r] = rows[r];
        lv.At(r, 0) = rows[r].x;
        lv.At(r, 1) = rows[r].y;
        lv.At(r, 2) = rows[r].z;
        lv.At(r, 3) = 0;
    }
    // Fit the light's box around every caster that the camera shows: a tree beyond the screen's edge does not
    // widen the box (it is still drawn into the map).
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (const MeshDraw& d : opaque) {
        if (!d.castShadow) continue;
        const GpuMesh& m = meshes[d.mesh];
        if (!InView(m, d.model, viewProj)) continue;
        Mat4 t = lv * d.model;
        for (int c = 0; c < 8; ++c) {
            Vec3 p{(c & 1) ? m.max.x : m.min.x, (c & 2) ? m.max.y : m.min.y, (c & 4) ? m.max.z : m.min.z};
            Vec3 q = t.MultiplyPoint(p);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
        any = true;
    }
    if (!any) return false;
    // Snap the box to whole world units so moving casters do not make still shadows shimmer.
    lo = {std::floor(lo.x) - 1, std::floor(lo.y) - 1, std::floor(lo.z) - 1};
    hi = {std::ceil(hi.x) + 1, std::ceil(hi.y) + 1, std::ceil(hi.z) + 1};
    float depthRange = hi.z - lo.z;
    hi.z += depthRange + 10.0f; // receivers lie beyond the casters
    lightViewProj = Mat4::Ortho(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z) * lv;
    texelWorld = std::max(hi.x - lo.x, hi.y - lo.y) / shadowSize;
    lightLo = lo;
    lightHi = hi;
    return true;
}

namespace {
// Clears the bound target's depth to 0, unless it is so already.
void ZeroDepth(bool alreadyZero, FrameStats& stats) {
    if (alreadyZero) return;
    STATE(glDepthMask(GL_TRUE));
    STATE(glClearDepthf(0.0f));
    glClear(GL_DEPTH_BUFFER_BIT);
    STATE(glClearDepthf(1.0f));
}

// Puts the bound target's depth back to 0 inside `rects` (clipping on).
void DepthBackToZero(const std::vector<PixelRect>& rects, FrameStats& stats) {
    STATE(glDepthMask(GL_TRUE));
    STATE(glClearDepthf(0.0f));
    for (const PixelRect& r : rects) {
        STATE(glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0));
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    STATE(glClearDepthf(1.0f));
}

// Clears the bound target's depth to 0 (unless it is so already) and, inside `rects`, its colour to the clear
// colour and depth to 1, and clips to their bounds: with the depth test on, later draws reach only the
// rectangles.
void MaskToRects(const std::vector<PixelRect>& rects, bool depthZero, FrameStats& stats) {
    ZeroDepth(depthZero, stats);
    STATE(glDepthMask(GL_TRUE));
    STATE(glEnable(GL_SCISSOR_TEST));
    PixelRect all = rects.front();
    for (const PixelRect& r : rects) {
        STATE(glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        all = all.Union(r);
    }
    STATE(glScissor(all.x0, all.y0, all.x1 - all.x0, all.y1 - all.y0));
}
} // namespace

// The shadow map: all of it, or (regions) only inside shadowRects, with the casters that reach them.
void Renderer::State::DrawShadowMap(const Mat4& lightViewProj, bool regions) {
    STATE(glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo));
    STATE(glViewport(0, 0, shadowSize, shadowSize));
    STATE(glClearColor(1, 1, 1, 1));
    if (!regions) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // Depth 0 keeps every caster out of the texels that stay; the rectangles start afresh.
        MaskToRects(shadowRects, shadowDepthZero, stats);
    }
    // The later of equally near casters wins, in every frame (texels kept from an earlier frame must be
    // those the current one would draw).
    STATE(glDepthFunc(GL_LEQUAL));
    STATE(glEnable(GL_DEPTH_TEST));
    STATE(glEnable(GL_CULL_FACE));
    STATE(glCullFace(GL_FRONT)); // back faces only: the lit surfaces never test against themselves
    STATE(depth.Use());
    STATE(glUniformMatrix4fv(depth.Uniform("u_lightViewProj"), 1, GL_FALSE, lightViewProj.m));
    DrawBatches(regions ? shadowBatches : opaqueBatches, false, 3, true);
    STATE(glCullFace(GL_BACK));
    if (regions) {
        DepthBackToZero(shadowRects, stats);
        STATE(glDisable(GL_SCISSOR_TEST));
    }
    shadowDepthZero = regions;
    STATE(glBindFramebuffer(GL_FRAMEBUFFER, 0));
}

// The shadow summary of the shadow map just drawn: its 16 texels across for each summary column, then 16 of
// those down for each summary texel.
void Renderer::State::DrawSummary() {
    STATE(glDisable(GL_DEPTH_TEST));
    STATE(glDisable(GL_CULL_FACE));
    STATE(glDisable(GL_BLEND));
    STATE(summary.Use());
    STATE(glUniform1i(summary.Uniform("u_source"), 0));
    STATE(glActiveTexture(GL_TEXTURE0));
    STATE(glBindBuffer(GL_ARRAY_BUFFER, quadVbo));
    STATE(glEnableVertexAttribArray(kPos));
    STATE(glDisableVertexAttribArray(kAttr1));
    STATE(glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr));
    const float texel = 1.0f / static_cast<float>(shadowSize);
    for (int pass = 0; pass < 2; ++pass) {
        STATE(glBindFramebuffer(GL_FRAMEBUFFER, summaryFbo[pass]));
        STATE(glViewport(0, 0, summarySize, pass == 0 ? shadowSize : summarySize));
        STATE(glBindTexture(GL_TEXTURE_2D, pass == 0 ? shadowTex : summaryTex[0]));
        STATE(glUniform2f(summary.Uniform("u_step"), pass == 0 ? texel : 0.0f, pass == 0 ? 0.0f : texel));
        glDrawArrays(GL_TRIANGLES, 0, 6);
        Draw(6, 1);
    }
    STATE(glBindFramebuffer(GL_FRAMEBUFFER, 0));
}

// The 3D passes into the bound target, after its clear: depth, lit opaque meshes, ground lines, see-through
// meshes and particles.
void Renderer::State::DrawScenePasses(const Mat4& lightViewProj, bool shadowOn, float texelWorld) {
    // Opaque meshes.
    STATE(glEnable(GL_DEPTH_TEST));
    STATE(glDepthFunc(GL_LEQUAL));
    STATE(glEnable(GL_CULL_FACE));
    STATE(glCullFace(GL_BACK));
    STATE(glFrontFace(GL_CW));
    STATE(glDisable(GL_BLEND));
    // Depth first, then colour where each pixel's nearest surface lies: every pixel is shaded once (in
    // blocks, as rasterisers shade), not once for the grass, again for the board and again for what stands on
    // it. Both passes place vertices by the same invariant expression, so the depth test picks the same
    // surface as drawing in one pass would (the later of equally near ones).
    if (!opaqueBatches.empty()) {
        STATE(glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE));
        STATE(depth.Use());
        STATE(glUniformMatrix4fv(depth.Uniform("u_lightViewProj"), 1, GL_FALSE, viewProj.m));
        DrawBatches(opaqueBatches, false, 3, false);
        STATE(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
        STATE(glDepthMask(GL_FALSE));
    }
    const bool anyMeshes = !opaqueBatches.empty() || !transparentBatches.empty();
    if (anyMeshes) UseLit(lightViewProj, shadowOn, texelWorld);
    DrawBatches(opaqueBatches, true, 4, false);

    // Everything after is blended; destination alpha stays opaque so screenshots and pages are not
    // see-through.
    STATE(glEnable(GL_BLEND));
    STATE(glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    STATE(glDepthMask(GL_FALSE));

    // Ground lines, pulled towards the camera so they win over the surface they lie on.
    STATE(glDisable(GL_CULL_FACE));
    STATE(glEnable(GL_POLYGON_OFFSET_FILL));
    STATE(glPolygonOffset(-1.0f, -4.0f));
    DrawShapes(lines, viewProj);
    STATE(glDisable(GL_POLYGON_OFFSET_FILL));

    STATE(glEnable(GL_CULL_FACE));
    if (!transparentBatches.empty()) {
        UseLit(lightViewProj, shadowOn, texelWorld);
        DrawBatches(transparentBatches, true, 4, false);
    }
    STATE(glDisable(GL_CULL_FACE));
    DrawShapes(particles, viewProj);
}

// This frame's draws as compared with the next frame's: meshes in call order, line and particle quads.
void Renderer::State::RecordKeys() {
    auto keys = [](const std::vector<MeshDraw>& list, std::vector<DrawKey>& out) {
        out.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            DrawKey& k = out[i];
            std::memset(&k, 0, sizeof k);
            k.mesh = list[i].mesh;
            k.castShadow = list[i].castShadow ? 1 : 0;
            std::memcpy(k.model, list[i].model.m, sizeof k.model);
            const Color& c = list[i].color;
            k.color[0] = c.r, k.color[1] = c.g, k.color[2] = c.b, k.color[3] = c.a;
        }
    };
    auto quads = [](const ShapeBatch& batch, std::vector<QuadKey>& out) {
        out.clear();
        constexpr size_t kQuadFloats = 4 * ShapeBatch::kFloatsPerVertex;
        for (const ShapeBatch::Chunk& ch : batch.Chunks())
            for (size_t at = 0; at + kQuadFloats <= ch.vertices.size(); at += kQuadFloats) {
                out.emplace_back();
                std::memcpy(out.back().v, ch.vertices.data() + at, sizeof(QuadKey));
            }
    };
    keys(opaque, opaqueKeys);
    keys(transparent, transparentKeys);
    quads(lines, lineKeys);
    quads(particles, particleKeys);
    // The overlay's shapes are quads and triangles: told apart by their indices.
    overlayKeys.clear();
    constexpr int kVertexFloats = ShapeBatch::kFloatsPerVertex;
    for (const ShapeBatch::Chunk& ch : overlay.Chunks()) {
        const std::vector<uint16_t>& idx = ch.indices;
        for (size_t k = 0; k + 2 < idx.size();) {
            const uint16_t base = idx[k];
            const bool quad =
                k + 5 < idx.size() && idx[k + 3] == base && idx[k + 4] == base + 2 && idx[k + 5] == base + 3;
            const int count = quad ? 4 : 3;
            overlayKeys.emplace_back();
            QuadKey& key = overlayKeys.back();
            std::memset(&key, 0, sizeof key);
            std::memcpy(key.v, ch.vertices.data() + static_cast<size_t>(base) * kVertexFloats,
                        sizeof(float) * kVertexFloats * count);
            if (!quad) key.v[3 * kVertexFloats] = std::numeric_limits<float>::max(); // no fourth vertex
            k += quad ? 6 : 3;
        }
    }
}

FrameGlobals Renderer::State::Globals(const Mat4& lightViewProj, float texelWorld, bool shadowOn) const {
    FrameGlobals g;
    std::memset(&g, 0, sizeof g);
    g.fbW = fbW;
    g.fbH = fbH;
    SceneSize(g.sceneW, g.sceneH);
    g.fxaaOn = fxaaOn;
    g.instancing = instancing;
    g.shadowOn = shadowOn;
    g.shadowSize = shadowSize;
    g.clear[0] = clear.r, g.clear[1] = clear.g, g.clear[2] = clear.b, g.clear[3] = clear.a;
    std::memcpy(g.view, view.m, sizeof g.view);
    std::memcpy(g.proj, proj.m, sizeof g.proj);
    g.lightDir[0] = lightDir.x, g.lightDir[1] = lightDir.y, g.lightDir[2] = lightDir.z;
    const Color parts[3] = {lighting.sky, lighting.ground, lighting.sun};
    for (int i = 0; i < 3; ++i) {
        g.lighting[i * 3] = parts[i].r;
        g.lighting[i * 3 + 1] = parts[i].g;
        g.lighting[i * 3 + 2] = parts[i].b;
    }
    g.lighting[9] = lighting.shadowStrength;
    if (shadowOn) {
        std::memcpy(g.lightViewProj, lightViewProj.m, sizeof g.lightViewProj);
        g.texelWorld = texelWorld;
    }
    return g;
}

// Where this frame differs from the last: the shadow-map texels of every caster drawn in one frame and not
// the other, and the pixels of the 3D image of every such draw (mesh, line or particle quad) and of every
// surface that reads a changed texel; then the screen's pixels that read those, or overlay shapes that came
// or went (screenFull when that is much of the screen, or a glyph was made this frame). False when the
// frame is better drawn in full: draws in another order, a draw that may cover anything, or too much to draw
// again.
bool Renderer::State::FindDirty(const Mat4& lightViewProj, float texelWorld, bool shadowOn,
                                bool glyphsChanged) {
    shadowRects.clear();
    sceneRects.clear();
    outRects.clear();
    int w = 0, h = 0;
    SceneSize(w, h);
    auto meshDraws = [&](const std::vector<DrawKey>& last, const std::vector<DrawKey>& now, bool casts) {
        if (!PairFrames(last, now, gone, added, pairIndex, pairUsed)) return false;
        for (int pass = 0; pass < 2; ++pass)
            for (int i : pass == 0 ? gone : added) {
                const DrawKey& k = (pass == 0 ? last : now)[static_cast<size_t>(i)];
                const GpuMesh& m = meshes[static_cast<size_t>(k.mesh)];
                Mat4 model;
                std::memcpy(model.m, k.model, sizeof model.m);
                Footprint screen(viewProj);
                screen.AddBox(model, m.min, m.max);
                if (screen.Unbounded()) return false;
                sceneRects.push_back(screen.Pixels(w, h, 2));
                if (casts && shadowOn && k.castShadow) {
                    Footprint map(lightViewProj);
                    map.AddBox(model, m.min, m.max);
                    shadowRects.push_back(map.Pixels(shadowSize, shadowSize, 2));
                }
            }
        return true;
    };
    auto quads = [&](const std::vector<QuadKey>& last, const std::vector<QuadKey>& now) {
        if (!PairFrames(last, now, gone, added, pairIndex, pairUsed)) return false;
        for (int pass = 0; pass < 2; ++pass)
            for (int i : pass == 0 ? gone : added) {
                const QuadKey& q = (pass == 0 ? last : now)[static_cast<size_t>(i)];
                Footprint screen(viewProj);
                for (int v = 0; v < 4; ++v) {
                    const float* p = q.v + v * ShapeBatch::kFloatsPerVertex;
                    screen.Add({p[0], p[1], p[2]});
                }
                if (screen.Unbounded()) return false;
                sceneRects.push_back(screen.Pixels(w, h, 2));
            }
        return true;
    };
    if (!meshDraws(keptOpaque, opaqueKeys, true) || !meshDraws(keptTransparent, transparentKeys, false) ||
        !quads(keptLines, lineKeys) || !quads(keptParticles, particleKeys))
        return false;

    // Every lit surface whose shadow lookups reach a changed texel: the texels' box in light space, widened
    // by the lookups' reach and run along the light through the height of the surfaces that receive shadows.
    MergeRects(shadowRects, 16);
    if (!shadowRects.empty()) {
        const Vec3 ax = lightAxes[0], ay = lightAxes[1], az = lightAxes[2];
        if (std::fabs(az.y) < 0.05f) return false; // light grazing the ground: the shadows reach far
        const float reach = kShadowReach * texelWorld;
        const float sx = (lightHi.x - lightLo.x) / shadowSize, sy = (lightHi.y - lightLo.y) / shadowSize;
        const int reachX = static_cast<int>(std::ceil(reach / sx)),
                  reachY = static_cast<int>(std::ceil(reach / sy));
        // The receivers: where each lit mesh lies in the map, and its height range.
        receivers.clear();
        for (const std::vector<MeshDraw>* list : {&opaque, &transparent})
            for (const MeshDraw& d : *list) {
                const GpuMesh& m = meshes[d.mesh];
                Footprint map(lightViewProj);
                map.AddBox(d.model, m.min, m.max);
                Receiver rc{map.Pixels(shadowSize, shadowSize, 2), 1e30f, -1e30f};
                const Mat4& t = d.model;
                for (int c = 0; c < 8; ++c) {
                    const Vec3 p = t.MultiplyPoint({(c & 1) ? m.max.x : m.min.x, (c & 2) ? m.max.y : m.min.y,
                                                    (c & 4) ? m.max.z : m.min.z});
                    rc.yLo = std::min(rc.yLo, p.y), rc.yHi = std::max(rc.yHi, p.y);
                }
                receivers.push_back(rc);
            }
        for (const PixelRect& r : shadowRects) {
            // The heights of the surfaces whose lookups may reach these texels.
            const PixelRect reached{r.x0 - reachX, r.y0 - reachY, r.x1 + reachX, r.y1 + reachY};
            const float x0 = lightLo.x + r.x0 * sx - reach, x1 = lightLo.x + r.x1 * sx + reach;
            const float y0 = lightLo.y + r.y0 * sy - reach, y1 = lightLo.y + r.y1 * sy + reach;
            // Each receiver apart: the columns it shares with the reached texels (it lies inside its box in
            // the map), through its own heights, so that a tall mesh beside a low one does not stretch the
            // low one's part along the light.
            for (const Receiver& rc : receivers) {
                if (!rc.texels.Meets(reached)) continue;
                const float cx0 = std::max(x0, lightLo.x + rc.texels.x0 * sx),
                            cx1 = std::min(x1, lightLo.x + rc.texels.x1 * sx);
                const float cy0 = std::max(y0, lightLo.y + rc.texels.y0 * sy),
                            cy1 = std::min(y1, lightLo.y + rc.texels.y1 * sy);
                Footprint screen(viewProj);
                for (int c = 0; c < 8; ++c) {
                    const float X = (c & 1) ? cx1 : cx0, Y = (c & 2) ? cy1 : cy0,
                                height = (c & 4) ? rc.yHi : rc.yLo;
                    // The point of light-space column (X, Y) at that height.
                    const float Z = (height - X * ax.y - Y * ay.y) / az.y;
                    screen.Add(ax * X + ay * Y + az * Z);
                }
                if (screen.Unbounded()) return false;
                sceneRects.push_back(screen.Pixels(w, h, 2));
            }
        }
    }

    MergeRects(sceneRects, 24);
    const long long area = UnionArea(sceneRects);
    if (static_cast<double>(area) > kMostRedrawn * w * h) return false;
    stats.redrawn = static_cast<float>(static_cast<double>(area) / (static_cast<double>(w) * h));

    // The screen: the smoothing pass again wherever it reads a pixel drawn again, and the overlay drawn again
    // over it there and wherever an overlay shape came or went.
    const double kx = static_cast<double>(fbW) / w, ky = static_cast<double>(fbH) / h;
    auto cut = [](double v, int size) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size)));
    };
    for (const PixelRect& r : sceneRects)
        outRects.push_back({cut(std::floor((r.x0 - kSmoothReach) * kx) - 1, fbW),
                            cut(std::floor((r.y0 - kSmoothReach) * ky) - 1, fbH),
                            cut(std::ceil((r.x1 + kSmoothReach) * kx) + 1, fbW),
                            cut(std::ceil((r.y1 + kSmoothReach) * ky) + 1, fbH)});
    screenFull = glyphsChanged; // a glyph made this frame may show through the edge of its neighbour's quad
    if (!PairFrames(keptOverlay, overlayKeys, gone, added, pairIndex, pairUsed)) screenFull = true;
    for (int pass = 0; pass < 2 && !screenFull; ++pass)
        for (int i : pass == 0 ? gone : added) {
            const QuadKey& q = (pass == 0 ? keptOverlay : overlayKeys)[static_cast<size_t>(i)];
            const int count =
                q.v[3 * ShapeBatch::kFloatsPerVertex] == std::numeric_limits<float>::max() ? 3 : 4;
            float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
            for (int v = 0; v < count; ++v) {
                const float* p = q.v + v * ShapeBatch::kFloatsPerVertex;
                x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
                y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
            }
            if (!(x1 - x0 < 1e7f && y1 - y0 < 1e7f)) {
                screenFull = true;
                break;
            }
            outRects.push_back({cut(std::floor(x0) - 2, fbW), cut(std::floor(y0) - 2, fbH),
                                cut(std::ceil(x1) + 2, fbW), cut(std::ceil(y1) + 2, fbH)});
        }
    MergeRects(outRects, kMostScreenRects);
    if (static_cast<double>(UnionArea(outRects)) > kMostRedrawn * fbW * fbH) screenFull = true;
    return true;
}

// Which draws reach a dirty rectangle: the main passes draw only those, the shadow pass only the casters that
// reach a dirty texel (the others leave no fragment there).
void Renderer::State::MarkOverlaps(const Mat4& lightViewProj) {
    int w = 0, h = 0;
    SceneSize(w, h);
    auto meets = [](const PixelRect& r, const std::vector<PixelRect>& rects) {
        for (const PixelRect& d : rects)
            if (r.Meets(d)) return true;
        return false;
    };
    auto mark = [&](const std::vector<MeshDraw>& list, std::vector<char>& in) {
        in.assign(list.size(), 0);
        for (size_t i = 0; i < list.size(); ++i) {
            const GpuMesh& m = meshes[list[i].mesh];
            Footprint screen(viewProj);
            screen.AddBox(list[i].model, m.min, m.max);
            in[i] = screen.Unbounded() || meets(screen.Pixels(w, h, 2), sceneRects);
        }
    };
    mark(opaque, opaqueIn);
    mark(transparent, transparentIn);
    casterIn.assign(opaque.size(), 0);
    if (shadowRects.empty()) return;
    for (size_t i = 0; i < opaque.size(); ++i) {
        const MeshDraw& d = opaque[i];
        if (!d.castShadow) continue;
        const GpuMesh& m = meshes[d.mesh];
        Footprint map(lightViewProj);
        map.AddBox(d.model, m.min, m.max);
        casterIn[i] = meets(map.Pixels(shadowSize, shadowSize, 2), shadowRects);
    }
}

void Renderer::State::Submit() {
    stats = {};
    const bool glyphsChanged = UploadGlyphs();
    if (kRegionRedrawBuilt) RecordKeys();
    SortDraws();
    Mat4 lightViewProj;
    float texelWorld = 0;
    const bool shadowOn = FitLight(lightViewProj, texelWorld);
    const bool scaled = sceneScale < 0.999f;
    const bool wantOffscreen = fxaaOn || scaled;
    const FrameGlobals globals = Globals(lightViewProj, texelWorld, shadowOn);
    int sw = 0, sh = 0;
    SceneSize(sw, sh);
    // A frame like the last one draws again only where it differs (the screen must keep its pixels).
    const bool region = kRegionRedrawBuilt && regionAllowed && framebufferKept && wantOffscreen &&
                        keptValid && !redrawAll && SameBytes(globals, keptGlobals) && sceneFbo &&
                        sceneW == sw && sceneH == sh &&
                        FindDirty(lightViewProj, texelWorld, shadowOn, glyphsChanged);
    redrawAll = false;
    bool kept = false;
    const Mat4 overlayMatrix = Mat4::Ortho(0, static_cast<float>(fbW), 0, static_cast<float>(fbH), -1, 1);
    if (region) {
        MarkOverlaps(lightViewProj);
        BuildBatches(true);
        if (shadowOn && !shadowRects.empty()) {
            DrawShadowMap(lightViewProj, true);
            if (summaryOn) DrawSummary();
        }
        if (!sceneRects.empty()) {
            BindSceneTarget();
            STATE(glViewport(0, 0, sceneW, sceneH));
            // Depth 0 keeps every 3D draw out of the pixels that stay; the rectangles start afresh.
            STATE(glClearColor(clear.r, clear.g, clear.b, 1.0f));
            MaskToRects(sceneRects, sceneDepthZero, stats);
            DrawScenePasses(lightViewProj, shadowOn, texelWorld);
            DepthBackToZero(sceneRects, stats);
            STATE(glDisable(GL_SCISSOR_TEST));
            sceneDepthZero = true;
        }
        if (screenFull || !outRects.empty()) {
            // The screen as a full frame draws it, inside the rectangles (or all of it).
            STATE(glBindFramebuffer(GL_FRAMEBUFFER, 0));
            STATE(glViewport(0, 0, fbW, fbH));
            // Rectangle by rectangle, clipped (the screen's own depth buffer, multisampled, does not serve as
            // a mask: its clipped clears do not reach every sample on every device).
            if (!screenFull) STATE(glEnable(GL_SCISSOR_TEST));
            const size_t passes = screenFull ? 1 : outRects.size();
            for (size_t i = 0; i < passes; ++i) {
                if (!screenFull) {
                    const PixelRect& r = outRects[i];
                    STATE(glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0));
                }
                ResolveFxaa();
                STATE(glEnable(GL_BLEND));
                DrawShapes(overlay, overlayMatrix, i > 0); // nothing else uses the stream buffers here
            }
            STATE(glDisable(GL_SCISSOR_TEST));
        }
        kept = true;
    } else {
        stats.redrawn = 1;
        sceneDepthZero = false;
        BuildBatches(false);
        if (shadowOn) {
            DrawShadowMap(lightViewProj, false);
            if (summaryOn) DrawSummary();
        }
        const bool offscreen = wantOffscreen && BindSceneTarget();
        STATE(glViewport(0, 0, offscreen ? sceneW : fbW, offscreen ? sceneH : fbH));
        STATE(glDepthMask(GL_TRUE));
        STATE(glClearColor(clear.r, clear.g, clear.b, 1.0f));
        STATE(glClearDepthf(1.0f));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawScenePasses(lightViewProj, shadowOn, texelWorld);
        if (offscreen) {
            ResolveFxaa();
            STATE(glEnable(GL_BLEND));
        }
        // Overlay (its shapes are anti-aliased by their own distance fields).
        STATE(glDisable(GL_DEPTH_TEST));
        DrawShapes(overlay, overlayMatrix);
        kept = kRegionRedrawBuilt && regionAllowed && framebufferKept && offscreen;
    }

    STATE(glDepthMask(GL_TRUE));
    STATE(glDisable(GL_BLEND));
    STATE(glBindBuffer(GL_ARRAY_BUFFER, 0));
    STATE(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));

    // What the next frame is compared with.
    keptValid = kept;
    if (kept) {
        keptGlobals = globals;
        keptOpaque.swap(opaqueKeys);
        keptTransparent.swap(transparentKeys);
        keptLines.swap(lineKeys);
        keptParticles.swap(particleKeys);
        keptOverlay.swap(overlayKeys);
    }
}

void Renderer::EndFrame() {
    State& s = *_s;
    if (!s.ready) return;
    s.Submit();
}

const FrameStats& Renderer::LastFrameStats() const {
    return _s->stats;
}

bool Renderer::Instancing() const {
    return _s->instancing;
}

bool Renderer::ShadowSummary() const {
    return _s->summaryOn;
}

void Renderer::UseShadowSummary(bool on) {
    State& s = *_s;
    s.summaryChoice = on ? 1 : 0;
    if (!s.ready || on == s.summaryOn) return;
    if (!s.SetUpLit(on)) Log::Error("Renderer: the lit shader failed to build again");
    s.keptValid = false;
}

void Renderer::AllowRegionRedraw(bool allowed) {
    _s->regionAllowed = allowed;
    _s->keptValid = false;
}

bool Renderer::RegionRedraw() const {
    return _s->regionAllowed && _s->framebufferKept;
}

void Renderer::RedrawAll() {
    _s->redrawAll = true;
}

void Renderer::SetFramebufferKept(bool kept) {
    _s->framebufferKept = kept;
    _s->keptValid = false;
}

std::vector<uint8_t> Renderer::ReadPixels(int& w, int& h) const {
    const State& s = *_s;
    w = s.fbW;
    h = s.fbH;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    if (!s.ready) return pixels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows start at the bottom; images start at the top.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = pixels.data() + static_cast<size_t>(y) * w * 4;
        uint8_t* b = pixels.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        std::copy(a, a + row.size(), row.data());
        std::copy(b, b + row.size(), a);
        std::copy(row.data(), row.data() + row.size(), b);
    }
    return pixels;
}

} // namespace eng::render
