// CClockApp: reads the command line and opens the saver or the preview.
#ifndef VESMOR_CLOCKAPP_H
#define VESMOR_CLOCKAPP_H

#include "framework.h"

class CClockApp : public CWinApp {
 public:
  CClockApp();
  BOOL InitInstance() override;
};

// True when the argument names the option: one leading '-' or '/' is
// skipped, then the rest must equal the option, ignoring case.
BOOL MatchOption(LPCSTR pszArg, LPCSTR pszOption);

// The preview host's handle, written in decimal: leading white space, an
// optional sign, then digits up to the first other character, accumulated
// in 32 bits so that every 32-bit handle comes back as its own bit pattern.
DWORD ParseHandleArg(LPCSTR pszArg);

#endif
