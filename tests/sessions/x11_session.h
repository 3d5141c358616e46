// The X11 session: an Xvfb of its own, which the Wine session shares.
#ifndef VESMOR_X11_SESSION_H
#define VESMOR_X11_SESSION_H

#include "session.h"
#include "xserver.h"

namespace harness {

class X11Session : public Session {
 public:
  X11Session(int width, int height);
  std::vector<std::string> Env() const override;
  Image Screen() const override;
  bool Give(SessionInput input) override;
  bool Move(int x, int y) override;
  void Kill() override;

 protected:
  Xvfb m_x;
};

}  // namespace harness

#endif
