/*
 * strings.cpp: the KERNEL and USER string functions (lstrcpy, lstrcpyn,
 * lstrcat, lstrlen, lstrcmp, lstrcmpi, wsprintf) for 8-bit Windows ANSI text,
 * and the value of a hexadecimal digit for the platform's own readers.
 *
 * lstrcmpi compares without regard to case as the run's code page folds
 * its letters (codepage.cpp), and AnsiUpper and AnsiLower change them to
 * the page's capitals and small letters. A null pointer is
 * an empty string for reading and is never written. wsprintf keeps Windows'
 * limit of 1024 bytes of output with its terminator, and reads its numbers
 * as Win16 does: %d %i %u %x %X take a 16-bit int, with l a 32-bit long.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"

#include <cstdarg>
#include <cstring>

#define W16_WSPRINTF_LIMIT 1024  /* bytes of output, terminator included */

int w16_compare_nocase(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)(a ? a : "");
    const unsigned char *q = (const unsigned char *)(b ? b : "");
    while (*p && w16_cp_fold(*p) == w16_cp_fold(*q)) {
        p++;
        q++;
    }
    int d = (int)w16_cp_fold(*p) - (int)w16_cp_fold(*q);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

/* AnsiUpper and AnsiLower: a string is changed in place; a value below
 * 0x10000 (a far pointer with a zero selector) is one character in its low
 * byte, which comes back changed. */
static LPSTR change_case(LPSTR text, unsigned char (*change)(unsigned char))
{
    uintptr_t value = (uintptr_t)text;
    if (value < 0x10000)
        return (LPSTR)(uintptr_t)change((unsigned char)(value & 0xFF));
    for (char *p = text; *p; p++)
        *p = (char)change((unsigned char)*p);
    return text;
}

LPSTR AnsiUpper(LPSTR text) { return change_case(text, w16_cp_upper); }

LPSTR AnsiLower(LPSTR text) { return change_case(text, w16_cp_lower); }

LPSTR lstrcpy(LPSTR dest, LPCSTR src)
{
    if (!dest)
        return nullptr;
    const char *s = src ? src : "";
    memmove(dest, s, strlen(s) + 1);
    return dest;
}

LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size)
{
    if (!dest || size <= 0)
        return dest;
    const char *s = src ? src : "";
    size_t n = 0;
    while (n + 1 < (size_t)size && s[n])
        n++;
    memmove(dest, s, n);
    dest[n] = '\0';
    return dest;
}

LPSTR lstrcat(LPSTR dest, LPCSTR src)
{
    if (!dest)
        return nullptr;
    const char *s = src ? src : "";
    memmove(dest + strlen(dest), s, strlen(s) + 1);
    return dest;
}

int lstrlen(LPCSTR text) { return text ? (int)strlen(text) : 0; }

int lstrcmp(LPCSTR a, LPCSTR b)
{
    int d = strcmp(a ? a : "", b ? b : "");
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int lstrcmpi(LPCSTR a, LPCSTR b) { return w16_compare_nocase(a, b); }

/* Output bounded to the wsprintf limit: characters past it are dropped. */
struct BoundedOut {
    char *dest;
    size_t used;
    void put(char c)
    {
        if (used + 1 < W16_WSPRINTF_LIMIT)
            dest[used++] = c;
    }
    void repeat(char c, int count)
    {
        for (int i = 0; i < count; i++)
            put(c);
    }
};

/* Emits body (sign and prefix already in front of it) padded to width. */
static void emit_field(BoundedOut &out, const char *sign, const char *digits, size_t digit_count, int precision,
                       int width, bool left, bool zero)
{
    int zeros = precision > (int)digit_count ? precision - (int)digit_count : 0;
    int length = (int)strlen(sign) + zeros + (int)digit_count;
    int pad = width > length ? width - length : 0;
    if (!left && !zero)
        out.repeat(' ', pad);
    for (const char *s = sign; *s; s++)
        out.put(*s);
    if (!left && zero)
        out.repeat('0', pad);
    out.repeat('0', zeros);
    for (size_t i = 0; i < digit_count; i++)
        out.put(digits[i]);
    if (left)
        out.repeat(' ', pad);
}

int w16_vsprintf(LPSTR dest, LPCSTR format, va_list args)
{
    if (!dest)
        return 0;
    BoundedOut out = {dest, 0};
    const char *f = format ? format : "";
    while (*f) {
        if (*f != '%') {
            out.put(*f++);
            continue;
        }
        f++;
        bool left = false, zero = false, alternate = false;
        for (;; f++) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else if (*f == '#')
                alternate = true;
            else
                break;
        }
        int width = 0, precision = -1;
        while (*f >= '0' && *f <= '9' && width < W16_WSPRINTF_LIMIT)
            width = width * 10 + (*f++ - '0');
        while (*f >= '0' && *f <= '9')
            f++;
        if (*f == '.') {
            f++;
            precision = 0;
            while (*f >= '0' && *f <= '9' && precision < W16_WSPRINTF_LIMIT)
                precision = precision * 10 + (*f++ - '0');
            while (*f >= '0' && *f <= '9')
                f++;
        }
        bool is_long = false;
        if (*f == 'l') {
            is_long = true;
            f++;
        } else if (*f == 'h') {
            f++;
        }
        char type = *f;
        if (type == '\0')
            break;
        f++;
        char digits[16];
        size_t count = 0;
        switch (type) {
        case 's': {
            const char *s = va_arg(args, const char *);
            if (!s)
                s = "(null)";
            size_t n = strlen(s);
            if (precision >= 0 && (size_t)precision < n)
                n = (size_t)precision;
            emit_field(out, "", s, n, -1, width, left, false);
            break;
        }
        case 'c': {
            char c = (char)va_arg(args, int);
            emit_field(out, "", &c, 1, -1, width, left, false);
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            int raw = va_arg(args, int);
            bool is_signed = type == 'd' || type == 'i';
            bool negative = false;
            uint32_t value;
            if (is_long) {
                negative = is_signed && raw < 0;
                value = negative ? (uint32_t)(-(int64_t)raw) : (uint32_t)raw;
            } else {
                int16_t narrow = (int16_t)(uint16_t)raw;
                negative = is_signed && narrow < 0;
                value = negative ? (uint32_t)(-(int32_t)narrow) : (uint32_t)(uint16_t)raw;
            }
            unsigned base = (type == 'x' || type == 'X') ? 16 : 10;
            const char *set = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char reversed[16];
            do {
                reversed[count++] = set[value % base];
                value /= base;
            } while (value);
            for (size_t i = 0; i < count; i++)
                digits[i] = reversed[count - 1 - i];
            const char *sign = negative ? "-" : (alternate && base == 16) ? (type == 'X' ? "0X" : "0x") : "";
            emit_field(out, sign, digits, count, precision, width, left, zero && !left && precision < 0);
            break;
        }
        default:
            out.put(type);  /* "%%" and unknown types print the character */
            break;
        }
    }
    dest[out.used] = '\0';
    return (int)out.used;
}

int w16_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int wsprintf(LPSTR dest, LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = w16_vsprintf(dest, format, args);
    va_end(args);
    return n;
}
