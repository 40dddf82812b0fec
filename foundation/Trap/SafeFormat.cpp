/*
 * Expands printf-style formats into a caller's buffer, touching no global state, so it can run
 * inside a signal handler. SafeVFormat walks the format once, parses each conversion in the order
 * flags, width, precision, length, letter, and takes arguments from the list as it meets them.
 * Text and numbers go through separate helpers that do the padding, and every character ends up in
 * one bounded sink that keeps counting after the buffer is full.
 */
#include "foundation/Trap/SafeFormat.h"

namespace SystemHelper {
namespace {

// len counts the characters asked for, not those stored, so it can pass cap. Put always keeps one
// byte back for the terminator and stores nothing when cap is 0.
struct COut {
    char* buf;
    std::size_t cap;
    std::size_t len = 0;
    void Put(char c) {
        if (len + 1 < cap) buf[len] = c;
        ++len;
    }
    void Pad(char c, int n) {
        for (; n > 0; --n) Put(c);
    }
};

// A negative precision means no limit. A null pointer prints as "(null)", which precision cuts
// like any other text.
void PutText(COut& out, const char* s, int width, int precision, bool left) {
    if (!s) s = "(null)";
    int n = 0;
    while (s[n] && (precision < 0 || n < precision)) ++n;
    if (!left) out.Pad(' ', width - n);
    for (int i = 0; i < n; ++i) out.Put(s[i]);
    if (left) out.Pad(' ', width - n);
}

// v is the magnitude; the sign comes separately in negative. "%06d" of -42 has a body of 3, so
// three zeros follow the sign: "-00042". "%6.4d" has a body of 5 and gives " -0042", because a
// precision turns the zero flag off.
void PutNumber(COut& out, unsigned long long v, unsigned base, bool upper, bool negative, int width, int precision,
               bool zero, bool left, const char* prefix) {
    // Digits are collected lowest first and put out backwards. The longest case, 64 bits in octal,
    // needs 22.
    char digits[32];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[v % base];
        v /= base;
    } while (v != 0);
    // An explicit precision of 0 prints no digits for the value 0, as in printf.
    if (precision == 0 && n == 1 && digits[0] == '0') n = 0;
    int prefixLen = 0;
    while (prefix[prefixLen]) ++prefixLen;
    const int body = (precision > n ? precision : n) + (negative ? 1 : 0) + prefixLen;
    if (!left && !(zero && precision < 0)) out.Pad(' ', width - body);
    if (negative) out.Put('-');
    for (int i = 0; i < prefixLen; ++i) out.Put(prefix[i]);
    if (!left && zero && precision < 0) out.Pad('0', width - body);
    out.Pad('0', precision - n);
    while (n > 0) out.Put(digits[--n]);
    if (left) out.Pad(' ', width - body);
}

}  // namespace

// Uses up ap: the caller may only va_end it afterwards.
int SafeVFormat(char* buf, std::size_t capacity, const char* f, va_list ap) {
    COut out{buf, capacity};
    while (*f) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        bool left = false, zero = false;
        // The flags '+', ' ' and '#' are accepted but have no effect.
        for (;; ++f) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else if (*f == '+' || *f == ' ' || *f == '#')
                continue;
            else
                break;
        }
        int width = 0;
        if (*f == '*') {
            width = va_arg(ap, int);
            // A negative '*' width means left-justified: -8 acts as "%-8".
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        }
        int precision = -1;
        if (*f == '.') {
            ++f;
            // A '.' without digits means precision 0, while a negative '*' value counts as no
            // precision.
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
            }
        }
        int size = 0;  // -2 hh, -1 h, 0 int, 1 long, 2 long long, 3 size_t/intmax/ptrdiff
        if (*f == 'h') {
            size = -1;
            if (*++f == 'h') {
                size = -2;
                ++f;
            }
        } else if (*f == 'l') {
            size = 1;
            if (*++f == 'l') {
                size = 2;
                ++f;
            }
        } else if (*f == 'z' || *f == 'j' || *f == 't') {
            size = 3;
            ++f;
        }
        const char conv = *f ? *f++ : '\0';
        switch (conv) {
            case 'd':
            case 'i': {
                long long v;
                if (size == 2 || size == 3)
                    v = va_arg(ap, long long);
                else if (size == 1)
                    v = va_arg(ap, long);
                else
                    v = va_arg(ap, int);
                // Short types arrive promoted to int, so the value is cut back here: "%hhd" of 300
                // prints 44.
                if (size == -1) v = static_cast<short>(v);
                if (size == -2) v = static_cast<signed char>(v);
                const bool neg = v < 0;
                // Negating in unsigned arithmetic also works for the lowest long long, whose
                // positive value does not fit the signed type.
                const unsigned long long mag =
                    neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                PutNumber(out, mag, 10, false, neg, width, precision, zero, left, "");
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v;
                if (size == 2 || size == 3)
                    v = va_arg(ap, unsigned long long);
                else if (size == 1)
                    v = va_arg(ap, unsigned long);
                else
                    v = va_arg(ap, unsigned);
                if (size == -1) v = static_cast<unsigned short>(v);
                if (size == -2) v = static_cast<unsigned char>(v);
                const unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
                PutNumber(out, v, base, conv == 'X', false, width, precision, zero, left, "");
                break;
            }
            case 'p':
                PutNumber(out, reinterpret_cast<unsigned long long>(va_arg(ap, void*)), 16, false, false, width, -1,
                          false, left, "0x");
                break;
            case 's':
                PutText(out, va_arg(ap, const char*), width, precision, left);
                break;
            case 'c': {
                const char c[2] = {static_cast<char>(va_arg(ap, int)), '\0'};
                PutText(out, c, width, -1, left);
                break;
            }
            case '%':
                out.Put('%');
                break;
            // The format ended inside a conversion. f was not advanced past the terminator, so the
            // outer loop stops.
            case '\0':
                break;
            // Takes nothing from ap, so an argument passed for it goes to the next conversion.
            default:  // unknown conversion: shown as written
                out.Put('%');
                out.Put(conv);
                break;
        }
    }
    // With capacity 8 and 10 characters produced, the terminator lands at index 7 and the return
    // value is still 10.
    if (capacity > 0) buf[out.len < capacity ? out.len : capacity - 1] = '\0';
    return static_cast<int>(out.len);
}

int SafeFormat(char* out, std::size_t capacity, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = SafeVFormat(out, capacity, format, ap);
    va_end(ap);
    return n;
}

}  // namespace SystemHelper
