// Counts what a program asks of OpenGL ES per frame, without changing it: loaded with LD_PRELOAD in front of
// libGLESv2, it counts draw calls, triangles and state changes, and prints one summary line to standard
// error when the program exits. The same counts for any build of the game make side-by-side figures.
//
// A frame ends at each buffer swap (SDL_GL_SwapWindow), so a frame that draws only part of the picture, or
// clears only a few rectangles, counts as one frame like any other.
//
//   cc -O2 -shared -fPIC -o glcount.so glcount.c -ldl
//   LD_PRELOAD=./glcount.so build/default/app/roadlink --script ...
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

// Declared by hand so that no GL header is needed. The widths must match the library's own types,
// because the wrappers receive and pass on arguments through them.
typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLbitfield;
typedef float GLfloat;
typedef unsigned char GLboolean;

#define GL_TRIANGLES 0x0004

// Totals for the whole run, including calls made before the first swap and after the last.
static long long frames, draws, triangles, changes;
// Counts since the last swap, each with the largest value a single frame has reached.
static long long frameDraws, maxDraws, frameTriangles, maxTriangles, frameChanges, maxChanges;
// Times of the first and latest swap; a negative firstFrame means that no swap has happened yet.
static double firstFrame = -1, lastFrame;

// Seconds on the monotonic clock, so a change of the system time cannot distort the frame rate.
static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void EndFrame(void) {
    // At the first swap frames is still 0, so the work before it, start-up included, stays out of
    // the maxima; the totals keep it.
    if (frames > 0) {
        if (frameDraws > maxDraws) maxDraws = frameDraws;
        if (frameTriangles > maxTriangles) maxTriangles = frameTriangles;
        if (frameChanges > maxChanges) maxChanges = frameChanges;
    }
    frameDraws = frameTriangles = frameChanges = 0;
}

// Runs when the program exits normally or the library is unloaded. Closing the frame first lets
// draws made after the last swap enter the maxima.
__attribute__((destructor)) static void Report(void) {
    EndFrame();
    // The rate counts intervals, not swaps: 61 swaps spread over one second give (61 - 1) / 1 =
    // 60.0 fps. With fewer than two swaps it prints 0.0.
    double seconds = lastFrame - firstFrame;
    fprintf(
        stderr,
        "glcount: frames %lld  fps %.1f  draw calls/frame %.1f (max %lld)  triangles/frame %.0f (max %lld)  "
        "state changes/frame %.0f (max %lld)\n",
        frames, frames > 1 && seconds > 0 ? (double)(frames - 1) / seconds : 0.0,
        frames ? (double)draws / (double)frames : 0.0, maxDraws,
        frames ? (double)triangles / (double)frames : 0.0, maxTriangles,
        frames ? (double)changes / (double)frames : 0.0, maxChanges);
}

// Finds the next definition of the name after this library in the search order, so a wrapper does
// not find itself and recurse. Each wrapper has its own static pointer, looked up on its first
// call. The macro declares Fn and real, so it goes once at the top of a function; __typeof__ lets
// the pointer type be written without a name.
#define REAL(name, type)                                                                                     \
    typedef __typeof__(type) Fn;                                                                             \
    static Fn real = 0;                                                                                      \
    if (!real) real = (Fn)dlsym(RTLD_NEXT, name)

// Takes long long so that count times instances is multiplied in 64 bits.
static void Draw(GLenum mode, long long count, long long instances) {
    ++draws;
    ++frameDraws;
    // 36 indices drawn 10 times give 36 / 3 * 10 = 120 triangles. Strips, fans, lines and points
    // add a draw call but no triangles.
    long long t = mode == GL_TRIANGLES ? count / 3 * instances : 0;
    triangles += t;
    frameTriangles += t;
}

// EndFrame must come before the increment, since it tests frames to recognise the first swap. The
// time is taken before the real swap, so any wait inside that call falls into the next interval.
void SDL_GL_SwapWindow(void* window) {
    REAL("SDL_GL_SwapWindow", void (*)(void*));
    EndFrame();
    ++frames;
    lastFrame = Now();
    if (firstFrame < 0) firstFrame = lastFrame;
    real(window);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    REAL("glDrawElements", void (*)(GLenum, GLsizei, GLenum, const void*));
    Draw(mode, count, 1);
    real(mode, count, type, indices);
}

// Here count is in vertices rather than indices, but three still make a triangle.
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    REAL("glDrawArrays", void (*)(GLenum, GLint, GLsizei));
    Draw(mode, count, 1);
    real(mode, first, count);
}

// One draw call however many instances it has; only the triangle count grows with n.
void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei n) {
    REAL("glDrawElementsInstanced", void (*)(GLenum, GLsizei, GLenum, const void*, GLsizei));
    Draw(mode, count, n);
    real(mode, count, type, indices, n);
}

// State changes: every call below sets a piece of GL state.
#define COUNTED(name, params, args, types)                                                                   \
    void name params {                                                                                       \
        REAL(#name, void(*) types);                                                                          \
        ++changes;                                                                                           \
        ++frameChanges;                                                                                      \
        real args;                                                                                           \
    }

// The parentheses make each list a single macro argument, and the name also becomes the string to
// look up. The types must repeat the parameters in order. A call counts even when it sets the
// value already in force.
COUNTED(glUseProgram, (GLuint p), (p), (GLuint))
COUNTED(glBindBuffer, (GLenum t, GLuint b), (t, b), (GLenum, GLuint))
COUNTED(glBindTexture, (GLenum t, GLuint x), (t, x), (GLenum, GLuint))
COUNTED(glBindFramebuffer, (GLenum t, GLuint f), (t, f), (GLenum, GLuint))
COUNTED(glActiveTexture, (GLenum t), (t), (GLenum))
COUNTED(glEnable, (GLenum c), (c), (GLenum))
COUNTED(glDisable, (GLenum c), (c), (GLenum))
COUNTED(glFrontFace, (GLenum m), (m), (GLenum))
COUNTED(glCullFace, (GLenum m), (m), (GLenum))
COUNTED(glDepthMask, (GLboolean f), (f), (GLboolean))
COUNTED(glEnableVertexAttribArray, (GLuint i), (i), (GLuint))
COUNTED(glDisableVertexAttribArray, (GLuint i), (i), (GLuint))
COUNTED(glVertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p),
        (i, s, t, n, st, p), (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))
COUNTED(glVertexAttribDivisor, (GLuint i, GLuint d), (i, d), (GLuint, GLuint))
COUNTED(glUniform1f, (GLint l, GLfloat a), (l, a), (GLint, GLfloat))
COUNTED(glUniform1i, (GLint l, GLint a), (l, a), (GLint, GLint))
COUNTED(glUniform2f, (GLint l, GLfloat a, GLfloat b), (l, a, b), (GLint, GLfloat, GLfloat))
COUNTED(glUniform3f, (GLint l, GLfloat a, GLfloat b, GLfloat c), (l, a, b, c),
        (GLint, GLfloat, GLfloat, GLfloat))
COUNTED(glUniform4f, (GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (l, a, b, c, d),
        (GLint, GLfloat, GLfloat, GLfloat, GLfloat))
COUNTED(glUniformMatrix3fv, (GLint l, GLsizei n, GLboolean t, const GLfloat* v), (l, n, t, v),
        (GLint, GLsizei, GLboolean, const GLfloat*))
COUNTED(glUniformMatrix4fv, (GLint l, GLsizei n, GLboolean t, const GLfloat* v), (l, n, t, v),
        (GLint, GLsizei, GLboolean, const GLfloat*))
