// The baselines' frame: the saver's work once a second (clear, 44
// six-vertex polygons, as many glyph bitmaps as the banner has characters),
// without the swap, which is the window system's; and when it is due.
#ifndef VESMOR_BENCH_FRAME_H
#define VESMOR_BENCH_FRAME_H

#include <GL/gl.h>
#include <time.h>

#include <cstdlib>

inline long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// When the next frame is due (on NowMs's clock): at the start of the wall
// clock's next second, where a clock must show it, as the saver does.
inline long long NextSecondMs() {
  struct timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  return NowMs() + 1000 - wall.tv_nsec / 1000000;
}

inline void DrawBaselineFrame() {
  static const GLubyte glyph[13] = {0x00, 0x00, 0x7E, 0xE7, 0xC3, 0xC3, 0xC3,
                                    0xC3, 0xC3, 0xC3, 0xC3, 0xE7, 0x7E};
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3f(rand() / (float)RAND_MAX, rand() / (float)RAND_MAX, rand() / (float)RAND_MAX);
  glPushMatrix();
  glTranslatef(-355, -100, 0);
  for (int p = 0; p < 44; ++p) {
    int x = (p % 7) * 100, y = (p / 7) * 30;
    glBegin(GL_POLYGON);
    glVertex3s((GLshort)x, (GLshort)(y + 10), -800);
    glVertex3s((GLshort)(x + 10), (GLshort)(y + 20), -800);
    glVertex3s((GLshort)(x + 60), (GLshort)(y + 20), -800);
    glVertex3s((GLshort)(x + 70), (GLshort)(y + 10), -800);
    glVertex3s((GLshort)(x + 60), (GLshort)y, -800);
    glVertex3s((GLshort)(x + 10), (GLshort)y, -800);
    glEnd();
  }
  glPopMatrix();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos3d(-190, 190, -500);
  const int kBannerLength = 65;
  for (int i = 0; i < kBannerLength; ++i) glBitmap(8, 13, 0, 0, 10, 0, glyph);
}

#endif
