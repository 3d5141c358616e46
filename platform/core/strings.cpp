// The string table and string comparison.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core.h"

int WINAPI LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return 0;
  for (int i = 0; i < coreStringCount; ++i) {
    if (coreStringTable[i].id != uID) continue;
    // One byte is kept for the terminator: "Hello" into a buffer of 4 gives n = 3 and "Hel". A
    // buffer of 1 gets just the terminator, and the result is 0.
    int n = std::min((int)strlen(coreStringTable[i].text), cchBufferMax - 1);
    memcpy(lpBuffer, coreStringTable[i].text, (size_t)n);
    lpBuffer[n] = '\0';
    return n;
  }
  lpBuffer[0] = '\0';
  CoreFail(ERROR_RESOURCE_NAME_NOT_FOUND, "LoadString: no string %u", uID);
  return 0;
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return strcasecmp(lpString1, lpString2);
}
