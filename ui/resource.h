// Resource, control and command ids, shared by the resource script and the code.
// Plain #defines only: the resource compiler reads this file too.
#ifndef ZARVO_UI_RESOURCE_H
#define ZARVO_UI_RESOURCE_H

// Resources
#define IDI_ZARVO 1
#define IDD_EXPANDED 1000
#define IDD_ABOUT 1001
#define IDD_LARGE 1002
#define IDD_SMALL 1003
#define IDD_MEDIUM 1004
#define IDR_MAINMENU 1100

// Main window controls (the same ids in every layout)
#define IDE_LEFT 201
#define IDE_RIGHT 202
#define IDT_ARROW 303
#define IDT_LEFTPANEL 304
#define IDT_RIGHTPANEL 305
#define IDR_LOROM00 150
#define IDR_LOROM80 151
#define IDR_HIROM 152
#define IDR_EXLOROM 153
#define IDR_EXHIROM 154
#define IDR_ZSNESRAM 155
#define IDR_ZSNESVRAM 156
#define IDX_HEADER 108
#define IDX_TOPMOST 109
#define IDX_FORMAT 110
#define IDX_PCLEFT 113
#define IDB_AUTODETECT 1
#define IDB_ABOUT 6
#define IDG_FRAME 101
#define IDG_FIELDS 111
#define IDT_HINT 112

// About box controls
#define IDG_ABOUT 101
#define IDT_WEBSITE 103
#define IDT_CREDITS 104
#define IDT_BUILD 105
#define IDT_VERSION 106
#define IDT_INFO 107
#define IDT_ABOUTEMPTY 157

// Commands: menu-bar items carry these ids, system-menu items these times 16.
#define CMD_AUTODETECT_BUTTON 1
#define CMD_EXIT_KEY 2
#define CMD_ABOUT_BUTTON 6
#define CMD_SMALL 16
#define CMD_MEDIUM 17
#define CMD_LARGE 18
#define CMD_EXPANDED 19
#define CMD_LOROM00 2000
#define CMD_LOROM80 2001
#define CMD_HIROM 2002
#define CMD_ZSNESRAM 2004
#define CMD_ZSNESVRAM 2005
#define CMD_HEADER 2006
#define CMD_AUTODETECT 2007
#define CMD_EXIT 2008
#define CMD_TOPMOST 2009
#define CMD_FORMAT 2010
#define CMD_ABOUT 2011
#define CMD_PCLEFT 2012
#define CMD_EXHIROM 2013
#define CMD_EXLOROM 2014

// System-menu item ids: command * 16
#define SYSID(cmd) ((cmd) * 16)

#endif
