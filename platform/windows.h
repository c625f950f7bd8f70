/*
 * windows.h: the Windows 3.1 interface as install16's program code sees it.
 *
 * The program's rooms (core/, actions/, screen/, program/, resources/)
 * include this header and nothing else of platform/, and of the host only
 * the C++ standard library. Every name here is a Windows 3.1 name (types,
 * constants, KERNEL, USER, GDI, DDEML, SHELL and VER functions) with the
 * widths the program relies on: handles, UINT and WPARAM are 16 bits, LONG
 * and LPARAM 32 bits.
 * The functions are implemented by platform/ on the host (files in a
 * Wine-style prefix, our own window system, and so on).
 *
 * Written from what the program expects of each call; the few names that
 * Windows does not have (the DOS services, settings of the personality)
 * carry a prefix of their own (_dos_, w16_).
 */
#ifndef W16_WINDOWS_H
#define W16_WINDOWS_H

#include <cstddef>
#include <cstdint>

/* ---- Basic types ------------------------------------------------------ */

typedef int16_t BOOL;            /* 16-bit int, as Windows 3.1 has it */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint16_t UINT;
typedef int32_t LONG;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint32_t COLORREF;
typedef uint16_t ATOM;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;

/* Every handle is a 16-bit number from one of the platform's own tables. */
typedef uint16_t HANDLE;
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HRSRC;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HFONT;
typedef HANDLE HRGN;
typedef HANDLE HBITMAP;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HMENU;
typedef int16_t HFILE;           /* file handles are signed: HFILE_ERROR is -1 */

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif
#define WINAPI
#define PASCAL
#define CALLBACK
#define FAR

#define LOBYTE(w) ((BYTE)((w) & 0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

/* A resource name is either a string or a 16-bit number in a pointer. */
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)

typedef struct tagPOINT { int16_t x, y; } POINT;
typedef struct tagSIZE { int16_t cx, cy; } SIZE;
typedef struct tagRECT { int16_t left, top, right, bottom; } RECT;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT, DWORD);
typedef int (*FARPROC)(void);

/* ---- Program entry ---------------------------------------------------- */

/* The program's entry point, called once by the platform's start-up. */
int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR command_line, int show_command);

/* Names of our own for the bare program. install16 as built carries no
 * archive of its own: it runs the installer file that its first host
 * argument names, as if that file were the program (GetModuleFileName names
 * it, its directory is the current directory, the host arguments behind it
 * are the command line). The program defines these two, which the
 * platform's start-up calls before WinMain. */

/* TRUE when the program's own file carries no archive, so that it runs
 * installer files. */
BOOL w16_program_runs_files(void);
/* Whether the installer file open for reading as `file` holds an archive
 * the program can run: 0 when it does, else nonzero with the reason, a
 * phrase, in `reason` (`size` bytes). No drive is mapped yet: the file is
 * read through _llseek and _lread alone, and nothing is written. */
int w16_check_program_file(HFILE file, LPSTR reason, int size);

/* Whether the processor has the BMI2 instructions and the BMI1 ones
 * (x86-64; every processor with BMI2 has BMI1, but the decoder's loop uses
 * both), as the host's C library found at start; the decoder chooses its
 * fast loop by it. */
BOOL w16_processor_has_bmi2(void);

/* ---- KERNEL: files ---------------------------------------------------- */

#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE file, void *buffer, UINT count);        /* (UINT)HFILE_ERROR on failure */
LONG _hread(HFILE file, void *buffer, LONG count);        /* -1 on failure */
UINT _lwrite(HFILE file, const void *buffer, UINT count); /* (UINT)HFILE_ERROR on failure */
LONG _hwrite(HFILE file, const void *buffer, LONG count);
LONG _llseek(HFILE file, LONG offset, int origin);        /* -1 on failure */
HFILE _lclose(HFILE file);                                 /* 0, or HFILE_ERROR */

/* ---- KERNEL: module, directories, temporary files, errors -------------- */

#define TF_FORCEDRIVE 0x80
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size);
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);
/* Creates the file (unique 0) and returns the unique number used, 0 on failure. */
int GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR temp_file_name);
BYTE GetTempDrive(char drive);
UINT SetErrorMode(UINT mode);

/* ---- KERNEL: memory ----------------------------------------------------- */
/* Global memory lives below 4 GB, so that its 32-bit flat address can stand
 * in a far-pointer field (offset = low 16 bits, selector = high 16 bits). */

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, DWORD size);
void *GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);                        /* 0 on success */
DWORD GlobalSize(HGLOBAL memory);

/* ---- KERNEL: strings ---------------------------------------------------- */

LPSTR lstrcpy(LPSTR dest, LPCSTR src);
LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size);          /* copies at most size-1 chars, always terminates */
LPSTR lstrcat(LPSTR dest, LPCSTR src);
int lstrlen(LPCSTR text);
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);
/* The letters of the run's code page in capitals, or small: in place, or
 * (a value below 0x10000) the one character in the low byte. */
LPSTR AnsiUpper(LPSTR text);
LPSTR AnsiLower(LPSTR text);
/* As Windows: output limited to 1024 bytes; %s %c %d %i %u %x %X %ld %lu %lx with
 * flags '-', '0', width and precision. Returns the number of chars stored. */
int wsprintf(LPSTR dest, LPCSTR format, ...);

/* ---- KERNEL: resources -------------------------------------------------- */

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
void *LockResource(HGLOBAL resource);
BOOL UnlockResource(HGLOBAL resource);
BOOL FreeResource(HGLOBAL resource);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);

/* The program's resources, as the linker would have placed them in its file:
 * resources/ defines this table, ended by an entry whose data is NULL. */
typedef struct tagW16RESOURCE {
    WORD type;                 /* RT_DIALOG's number, RT_ICON's, ... */
    WORD id;                   /* numeric resource name */
    const void *data;
    DWORD size;
} W16RESOURCE;
extern const W16RESOURCE w16_resources[];

/* ---- KERNEL: profiles --------------------------------------------------- */

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size);
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size, LPCSTR file);

/* ---- KERNEL: programs and libraries ------------------------------------ */

UINT WinExec(LPCSTR command_line, UINT show);             /* >= 32 on success */
HINSTANCE LoadLibrary(LPCSTR path);                        /* >= 32 on success */
/* LoadLibrary for a library the program loads for itself: a bare name,
 * looked for only in the Windows and system directories. */
HINSTANCE w16_load_system_library(LPCSTR name);
FARPROC GetProcAddress(HINSTANCE library, LPCSTR name);
void FreeLibrary(HINSTANCE library);

/* One line in the event trace (W16_TRACE), printf-style, for events the
 * platform cannot see by itself (the result of a DLL call-out); the line
 * ends with a newline added by the platform. */
void w16_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ---- The run as the host sees it ------------------------------------------
 * Names of our own: how the program tells the host what its run came to.
 * installer_main's result is the process's exit status. */
#define W16_EXIT_FINISHED 0      /* the installation finished */
#define W16_EXIT_ABORTED 1       /* it did not: cancelled, an error, a damaged installer */

#define W16_BOX_ERROR 1          /* an error that ends the installation */
#define W16_BOX_OUTCOME 2        /* the box that says it did not complete */
/* Where the program found its archive in its program file: how is
 * "offset_field" (its archive offset field) or "layout" (the search by
 * layout), offset the file offset. For the trace and the run report. */
void w16_program_archive(LPCSTR how, DWORD offset);
/* Marks the next MessageBox as one that tells how the run ends: a headless
 * run also writes it to stderr, and the run report keeps it. */
void w16_next_box_reports(int kind);
/* The prompt dialog shown next asks for the value of macro `name` (NULL:
 * no macro), so that scripted input can answer it by name. */
void w16_prompt_macro(LPCSTR name);
/* Whether the host wants the installation script's texts to choose the
 * code page the program's text is in (W16_CODEPAGE=auto); and the texts,
 * each string with its zero, one behind the other. */
BOOL w16_codepage_from_texts_wanted(void);
void w16_codepage_from_texts(LPCSTR texts, DWORD length);
/* With `scratch` TRUE: the file at `path`, which the program has just
 * created, holds work in progress that only this run needs (a file being
 * written before it is renamed into place). When the run ends before the
 * program could delete it or rename it away (a second stop signal, a crash,
 * an unattended run that cannot go on), the host removes it; a delete or a
 * rename of the file ends that. FALSE: the file is to stay after all. */
void w16_scratch_file(LPCSTR path, BOOL scratch);
/* One file's copy begins or ends. While it lasts, the platform takes in
 * the changes other processes make to directories when it begins and after
 * every wait for the user or another program, rather than before every DOS
 * call: the copy's several calls on one path cost the host one look at the
 * directories' changes. */
void w16_file_copy_begin(void);
void w16_file_copy_end(void);
/* The next _lcreat makes the in-place file of a plain copy to `destination`
 * (beside it, to be renamed to it). When the destination names nothing, the
 * host may keep that file without a name until the rename links it in: the
 * program sees it under its name all the same, and a run that ends in the
 * middle leaves nothing behind. */
void w16_in_place_copy(LPCSTR destination);

/* ---- KERNEL: drives and the disks in them ------------------------------- */

#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5

/* The kind of drive `drive` (0 = A); 0 when the drive is not mapped. */
UINT GetDriveType(int drive);

/* A drive backed by a set of disk images changes its disk as a user would
 * at the Insert New Disk prompt. w16_change_disk: `directory` (a DOS
 * directory with its trailing backslash) lies on such a drive and `name`
 * is not in it, but another disk of the set holds directory + name; that
 * disk goes in and the answer is TRUE. w16_insert_disk_image: the user
 * named an image file (a host path, or a DOS path) for the drive of
 * `directory`; it goes in and the answer is TRUE. FALSE when nothing
 * changed. */
BOOL w16_change_disk(LPCSTR directory, LPCSTR name);
BOOL w16_insert_disk_image(LPCSTR directory, LPCSTR image);

/* ---- DOS file services ---------------------------------------------------
 * The INT 21h services a Windows 3.1 program reaches through its C runtime.
 * Each returns 0 on success or a DOS error code. */

#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

#define DOS_ACCESS_EXISTS 0
#define DOS_ACCESS_WRITE 2
#define DOS_ACCESS_READ 4
#define DOS_ACCESS_READWRITE 6

#define DOSERR_FILE_NOT_FOUND 2
#define DOSERR_PATH_NOT_FOUND 3
#define DOSERR_TOO_MANY_OPEN 4
#define DOSERR_ACCESS_DENIED 5
#define DOSERR_INVALID_HANDLE 6
#define DOSERR_INVALID_DRIVE 15
#define DOSERR_NOT_SAME_DEVICE 17
#define DOSERR_FILE_EXISTS 80

/* Free space answers in 32-bit fields so that large host disks stay meaningful:
 * free bytes = avail_clusters * sectors_per_cluster * bytes_per_sector, computed
 * by the caller in 64 bits. */
struct _diskfree_t {
    DWORD total_clusters;
    DWORD avail_clusters;
    DWORD sectors_per_cluster;
    DWORD bytes_per_sector;
};

int _dos_mkdir(LPCSTR path);
int _dos_rmdir(LPCSTR path);
int _dos_access(LPCSTR path, int mode);                    /* DOS_ACCESS_* */
int _dos_rename(LPCSTR from, LPCSTR to);
int _dos_delete(LPCSTR path);
int _dos_getfileattr(LPCSTR path, UINT *attributes);
int _dos_setfileattr(LPCSTR path, UINT attributes);
int _dos_getftime(HFILE file, UINT *date, UINT *time);
int _dos_setftime(HFILE file, UINT date, UINT time);
int _dos_getdiskfree(UINT drive, struct _diskfree_t *answer); /* 0 = current, 1 = A; DOSERR_INVALID_DRIVE when unmapped */

/* ---- USER: windows and messages ---------------------------------------- */

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_NCDESTROY 0x0082
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_CTLCOLOR 0x0019
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NEXTDLGCTL 0x0028
#define WM_USER 0x0400

#define EM_SETSEL (WM_USER + 1)
#define EM_LIMITTEXT (WM_USER + 21)
#define BM_SETSTYLE (WM_USER + 4)
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B         /* high word of DM_GETDEFID's answer */

#define SC_CLOSE 0xF060

#define WM_NCHITTEST 0x0084
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3

#define EM_GETSEL (WM_USER + 0)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define MK_LBUTTON 0x0001
#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define CW_USEDEFAULT ((int16_t)0x8000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F4 0x73

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT;

ATOM RegisterClass(const WNDCLASS *window_class);
BOOL UnregisterClass(LPCSTR class_name, HINSTANCE instance);
HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void *param);
BOOL ShowWindow(HWND window, int show_command);
void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
HWND GetParent(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
void GetClientRect(HWND window, RECT *rect);
void GetWindowRect(HWND window, RECT *rect);
void ScreenToClient(HWND window, POINT *point);
void ClientToScreen(HWND window, POINT *point);
BOOL EnableWindow(HWND window, BOOL enable);
HWND SetFocus(HWND window);
HWND GetFocus(void);
HWND GetActiveWindow(void);

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
BOOL GetMessage(MSG *message, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG *message, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG *message);
LONG DispatchMessage(const MSG *message);
BOOL IsDialogMessage(HWND dialog, MSG *message);

void InvalidateRect(HWND window, const RECT *rect, BOOL erase);
void InvalidateRgn(HWND window, HRGN region, BOOL erase);
void ValidateRect(HWND window, const RECT *rect);
void UpdateWindow(HWND window);
HDC BeginPaint(HWND window, PAINTSTRUCT *paint);
void EndPaint(HWND window, const PAINTSTRUCT *paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

UINT SetTimer(HWND window, UINT id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT id);

HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFRAME 32
#define SM_CYFRAME 33
int GetSystemMetrics(int index);

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
DWORD GetSysColor(int index);

/* ---- USER: dialogs, controls, message boxes ---------------------------- */

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define BS_GROUPBOX 0x07L
#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_BLACKRECT 0x04L
#define SS_NOPREFIX 0x80L
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_ICONHAND 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_TYPEMASK 0x000F

#define BN_CLICKED 0

HWND CreateDialog(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC dialog_proc);
int DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC dialog_proc);
void EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
LONG GetDialogBaseUnits(void);

/* ---- GDI ---------------------------------------------------------------- */

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

#define TRANSPARENT 1
#define OPAQUE 2

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

#define SRCCOPY 0x00CC0020L
#define SRCPAINT 0x00EE0086L
#define SRCAND 0x008800C6L

#define DIB_RGB_COLORS 0
#define BI_RGB 0L

#define FW_NORMAL 400
#define FW_BOLD 700

typedef struct tagRGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagTEXTMETRIC {
    int16_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    int16_t tmAveCharWidth, tmMaxCharWidth, tmWeight;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmPitchAndFamily, tmCharSet;
    int16_t tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
} TEXTMETRIC;

int GetDeviceCaps(HDC dc, int index);
HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision, BYTE clip_precision,
                 BYTE quality, BYTE pitch_and_family, LPCSTR face);
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT length, const int16_t *dx);
DWORD GetTextExtent(HDC dc, LPCSTR text, int length);     /* MAKELONG(cx, cy) */
BOOL GetTextExtentPoint(HDC dc, LPCSTR text, int length, SIZE *size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC *metrics);
int SetStretchBltMode(HDC dc, int mode);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);

/* ---- DDEML --------------------------------------------------------------- */

typedef DWORD HCONV;
typedef DWORD HSZ;
typedef DWORD HDDEDATA;
typedef HDDEDATA (*PFNCALLBACK)(UINT type, UINT format, HCONV conversation, HSZ string1, HSZ string2,
                                HDDEDATA data, DWORD data1, DWORD data2);

#define DMLERR_NO_ERROR 0
#define CP_WINANSI 1004
#define CBF_FAIL_ALLSVRXACTIONS 0x0003F000L
#define APPCMD_CLIENTONLY 0x00000010L
#define XTYP_EXECUTE 0x4050
#define XTYP_DISCONNECT 0x80C2
#define DDE_FACK 0x8000

#define DMLERR_BUSY 0x4001
#define DMLERR_DLL_NOT_INITIALIZED 0x4003
#define DMLERR_DLL_USAGE 0x4004
#define DMLERR_EXECACKTIMEOUT 0x4005
#define DMLERR_INVALIDPARAMETER 0x4006
#define DMLERR_MEMORY_ERROR 0x4008
#define DMLERR_NOTPROCESSED 0x4009
#define DMLERR_NO_CONV_ESTABLISHED 0x400A

UINT DdeInitialize(DWORD *instance, PFNCALLBACK callback, DWORD flags, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int code_page);
BOOL DdeFreeStringHandle(DWORD instance, HSZ string);
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void *context);
BOOL DdeDisconnect(HCONV conversation);
HDDEDATA DdeCreateDataHandle(DWORD instance, const void *data, DWORD length, DWORD offset, HSZ item,
                             UINT format, UINT flags);
HDDEDATA DdeClientTransaction(const void *data, DWORD length, HCONV conversation, HSZ item, UINT format,
                              UINT type, DWORD timeout, DWORD *result);
UINT DdeGetLastError(DWORD instance);

/* ---- SHELL: registration database --------------------------------------- */

typedef DWORD HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)1)
#define REG_SZ 1
#define ERROR_SUCCESS 0L
#define ERROR_BADDB 1L
#define ERROR_BADKEY 2L
#define ERROR_CANTOPEN 3L
#define ERROR_CANTREAD 4L
#define ERROR_CANTWRITE 5L
#define ERROR_OUTOFMEMORY 6L
#define ERROR_INVALID_PARAMETER 7L
#define ERROR_ACCESS_DENIED 8L

LONG RegSetValue(HKEY key, LPCSTR sub_key, DWORD type, LPCSTR value, DWORD length);
LONG RegQueryValue(HKEY key, LPCSTR sub_key, LPSTR value, LONG *length);

/* ---- VER: version-checked installation ---------------------------------- */

/* The fixed part of a version resource (VS_FIXEDFILEINFO) and its file types. */
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT_DRV 0x00000003L
#define VFT_FONT 0x00000004L
#define VFT_VXD 0x00000005L
#define VFT_STATIC_LIB 0x00000007L

#define VFFF_ISSHAREDFILE 0x0001
#define VFF_CURNEDEST 0x0001
#define VFF_FILEINUSE 0x0002
#define VFF_BUFFTOOSMALL 0x0004

#define VIFF_FORCEINSTALL 0x0001
#define VIFF_DONTDELETEOLD 0x0002

#define VIF_TEMPFILE 0x00000001L
#define VIF_MISMATCH 0x00000002L
#define VIF_SRCOLD 0x00000004L
#define VIF_DIFFLANG 0x00000008L
#define VIF_DIFFCODEPG 0x00000010L
#define VIF_DIFFTYPE 0x00000020L
#define VIF_WRITEPROT 0x00000040L
#define VIF_FILEINUSE 0x00000080L
#define VIF_OUTOFSPACE 0x00000100L
#define VIF_ACCESSVIOLATION 0x00000200L
#define VIF_SHARINGVIOLATION 0x00000400L
#define VIF_CANNOTCREATE 0x00000800L
#define VIF_CANNOTDELETE 0x00001000L
#define VIF_CANNOTRENAME 0x00002000L
#define VIF_CANNOTDELETECUR 0x00004000L
#define VIF_OUTOFMEMORY 0x00008000L
#define VIF_CANNOTREADSRC 0x00010000L
#define VIF_CANNOTREADDST 0x00020000L
#define VIF_BUFFTOOSMALL 0x00040000L

DWORD VerFindFile(UINT flags, LPCSTR file_name, LPCSTR windows_dir, LPCSTR app_dir, LPSTR current_dir,
                  UINT *current_dir_length, LPSTR dest_dir, UINT *dest_dir_length);
DWORD VerInstallFile(UINT flags, LPCSTR source_name, LPCSTR dest_name, LPCSTR source_dir, LPCSTR dest_dir,
                     LPCSTR current_dir, LPSTR temp_file, UINT *temp_file_length);

#endif
