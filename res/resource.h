// Resource ids shared by the resource script and the code.
#ifndef VESMOR_RESOURCE_H
#define VESMOR_RESOURCE_H

#define IDR_MAINFRAME 128
#define IDS_APP_TITLE 57344

#endif
