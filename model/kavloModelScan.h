// Reading model text held in memory, conversion by conversion as the C library's stream
// scanning reads it: the same characters are consumed and the same values are stored, so a
// file reads the same as it would through fscanf and fgets, only without a library call per
// character. A conversion that fails leaves consumed what the library leaves consumed (a sign
// before a missing number, the letters of a broken "nan" or "inf").
#pragma once

#include <cerrno>
#include <cmath>
#include <charconv>
#include <clocale>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <emmintrin.h>

namespace kavloModel {

// Blanks as the "C" locale's isspace knows them.
inline bool isBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(unsigned char c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c; }

// The number that the first n (1 to 8) bytes of c make, digits all, the first the lowest byte.
__attribute__((always_inline)) inline uint64_t digitsValue(uint64_t c, unsigned n) {
    // Shifted to the top, the digits keep their order behind as many zero bytes, which count as
    // zero digits, and the bytes after them drop out. Then neighbouring digits, pairs and
    // quadruples are joined by one multiplication each: (a + 256 b) x (1 + 256 x 10) holds
    // 10 a + b in its second byte, and so on for the wider lanes.
    uint64_t x = (c << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Fu;
    x = ((x * 2561) >> 8) & 0x00FF00FF00FF00FFu;
    x = ((x * 6553601) >> 16) & 0x0000FFFF0000FFFFu;
    return (x * 42949672960001u) >> 32;
}

__attribute__((always_inline)) inline uint64_t digitsValue(const char *s, unsigned n) {
    uint64_t c;
    std::memcpy(&c, s, 8);
    return digitsValue(c, n);
}

// The leading decimal digits of the eight bytes at s, eight at a time without a branch per
// character: their count, and in value the number they make.
__attribute__((always_inline)) inline unsigned leadingDigits(const char *s, uint64_t *value) {
    uint64_t c;
    std::memcpy(&c, s, 8);
    // A byte is a digit when its high nibble is 3 both before and after adding 6. A carry out of
    // a byte of 0xFA or more reaches only later bytes, which lie past a non-digit already.
    uint64_t off = ((c & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u) |
                   (((c + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u);
    unsigned n = off ? unsigned(__builtin_ctzll(off)) / 8 : 8;
    if (n == 0) {
        *value = 0;
        return 0;
    }
    *value = digitsValue(c, n);
    return n;
}

// Appends the run of digits at q to m (modulo 2^64; callers bound the count), moving q past it.
__attribute__((always_inline)) inline void digitRun(const char *&q, const char *end, uint64_t &m) {
    static constexpr uint64_t kPow[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (size_t(end - q) >= 8) {
        uint64_t v;
        unsigned n = leadingDigits(q, &v);
        m = m * kPow[n] + v;
        q += n;
        if (n < 8) return;
    }
    while (q < end && isDigit((unsigned char)*q)) m = m * 10 + unsigned(*q++ - '0');
}

// A run of text; not NUL-terminated.
struct Span {
    const char *p;
    size_t n;
    // The text up to its first NUL byte, as a C string sees it.
    size_t cLength() const {
        const void *z = std::memchr(p, 0, n);
        return z ? size_t(static_cast<const char *>(z) - p) : n;
    }
};

// The working buffer holds 128 bytes: a word or a chunk of a line is at most 127 characters.
constexpr size_t kChunk = 127;

// The span as a new heap C string that the caller frees (NULL when memory runs out).
inline char *copySpan(Span s) {
    char *c = static_cast<char *>(std::malloc(s.n + 1));
    if (!c) return nullptr;
    std::memcpy(c, s.p, s.n);
    c[s.n] = '\0';
    return c;
}

// Parses text that the float conversion has collected; false when no number begins it.
bool parseCollectedFloat(const char *s, size_t n, float *out);

// The float nearest m / 10^frac (m at most 2^53, frac at most 22), negated when asked: an integer
// mantissa below 2^53 and a power of ten up to 10^22 make one correctly rounded double quotient,
// and that double rounds to the correctly rounded float unless it lies exactly halfway between
// two floats, where this gives false and the general path decides. The quotient is 0 or at
// least 10^-22, far above the subnormal floats, whose halfway points the test of the low bits
// below would miss.
__attribute__((always_inline)) inline bool shortDecimal(uint64_t m, size_t frac, bool negative, float *out) {
    // The sign comes with the power of ten (rounding to nearest is the same on both sides of 0),
    // so that the result goes from the multiplication to memory without a detour through the
    // integer registers or a branch on the sign.
    static constexpr double kPow10[2][23] = {
        {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22},
        {-1e0,  -1e1,  -1e2,  -1e3,  -1e4,  -1e5,  -1e6,  -1e7,  -1e8,  -1e9,  -1e10, -1e11,
         -1e12, -1e13, -1e14, -1e15, -1e16, -1e17, -1e18, -1e19, -1e20, -1e21, -1e22}};
    static constexpr double kInvPow10[2][23] = {
        {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
         1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22},
        {-1e0,   -1e-1,  -1e-2,  -1e-3,  -1e-4,  -1e-5,  -1e-6,  -1e-7,  -1e-8,  -1e-9,  -1e-10, -1e-11,
         -1e-12, -1e-13, -1e-14, -1e-15, -1e-16, -1e-17, -1e-18, -1e-19, -1e-20, -1e-21, -1e-22}};
    // Multiplying by the rounded reciprocal lands within two units of the last place of the
    // exact quotient; that rounds to the same float unless a point halfway between two floats
    // lies that close, where the correctly rounded division decides. (A zero quotient has no
    // such bits.)
    // m is at most 2^53 here: the signed conversion is one instruction.
    double d = double(int64_t(m)) * kInvPow10[negative][frac];
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if (uint32_t((bits & 0x1FFFFFFFu) - 0x10000000u + 16u) <= 32u) {
        d = double(int64_t(m)) / kPow10[negative][frac];
        std::memcpy(&bits, &d, sizeof bits);
        if ((bits & 0x1FFFFFFFu) == 0x10000000u) return false;
    }
    *out = float(d);
    return true;
}

// Two 8-byte lanes of digit values (0 to 9, the earliest digit the lowest byte) joined into the
// numbers they make, one in each 64-bit lane: a pair, a quadruple and an octet at a time.
__attribute__((always_inline)) inline __m128i joinDigits(__m128i c) {
    // The earlier digit of a pair is its even byte, the lower one.
    __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                  _mm_srli_epi16(c, 8));
    __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    return _mm_add_epi64(_mm_mul_epu32(quads, _mm_set1_epi64x(10000)), _mm_srli_epi64(quads, 32));
}

// The digits of "w.f" as one number, the point left out: w has nw digits ending before the point
// at q + dot, f has nf after it (nw + nf at most 14). Reads the 16 bytes before the number's end;
// the digits are gathered right-aligned in one vector and joined a pair, a quadruple and an
// octet at a time.
__attribute__((always_inline)) inline uint64_t pointedDigits(const char *q, unsigned dot, unsigned nw, unsigned nf) {
    // From kLastBytes + k: 16 - k zero bytes, then k bytes of ones.
    alignas(16) static constexpr unsigned char kLastBytes[32] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                                                                 0,   0,   0,   0,   0,   255, 255, 255, 255, 255, 255,
                                                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // The fraction right-aligned, and the whole part right-aligned just before the fraction's
    // place in the same vector.
    __m128i fraction = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + dot + 1 + nf - 16));
    __m128i whole = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + dot + nf - 16));
    __m128i inFraction = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kLastBytes + nf));
    __m128i inNumber = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kLastBytes + nf + nw));
    __m128i c = _mm_or_si128(_mm_and_si128(inFraction, fraction), _mm_andnot_si128(inFraction, whole));
    __m128i octets = joinDigits(_mm_and_si128(_mm_sub_epi8(c, _mm_set1_epi8('0')), inNumber));
    uint64_t high = uint64_t(_mm_cvtsi128_si64(octets));
    uint64_t low = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(octets, octets)));
    return high * 100000000u + low;
}

// The numbers of na and nb digits (1 to 8 each) that end right before a and right before b,
// each read from the 8 bytes before its end, side by side in one vector.
__attribute__((always_inline)) inline void twoNumbers(const char *a, unsigned na, const char *b, unsigned nb,
                                                      uint64_t &x, uint64_t &y) {
    // From kLastBytes + k: 8 - k zero bytes, then k bytes of ones.
    static constexpr unsigned char kLastBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
    __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a - 8)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b - 8)));
    __m128i keep = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(kLastBytes + na)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kLastBytes + nb)));
    __m128i octets = joinDigits(_mm_and_si128(_mm_sub_epi8(both, _mm_set1_epi8('0')), keep));
    x = uint64_t(_mm_cvtsi128_si64(octets));
    y = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(octets, octets)));
}

// The number at q in any of the decimal spellings exporters write: a sign or none, digits with a
// point or without (on one side at least), an exponent "e" or "E" with a sign or none and one to
// three digits, at most 18 digits in all, ended by a blank or a control character: the end of
// the number, with the value that the general conversion gives; NULL for any other text (hex,
// infinities and NaNs, more digits, values whose correct rounding this cannot be sure of), which
// the general path then reads. Reads at most 32 bytes from q.
__attribute__((noinline)) inline const char *spelledFloat(const char *q, float *out) {
    const char *p = q;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t m = 0;
    unsigned digits = 0, frac = 0;
    while (isDigit((unsigned char)*p)) {
        if (++digits > 18) return nullptr;
        m = m * 10 + unsigned(*p++ - '0');
    }
    if (*p == '.') {
        ++p;
        while (isDigit((unsigned char)*p)) {
            if (++digits > 18) return nullptr;
            m = m * 10 + unsigned(*p++ - '0');
            ++frac;
        }
    }
    if (digits == 0) return nullptr;
    int exponent = 0;
    if ((*p | 0x20) == 'e') {
        ++p;
        bool down = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        unsigned n = 0;
        while (isDigit((unsigned char)*p)) {
            if (++n > 3) return nullptr;
            exponent = exponent * 10 + (*p++ - '0');
        }
        if (n == 0) return nullptr;
        if (down) exponent = -exponent;
    }
    if ((unsigned char)*p > ' ') return nullptr;
    constexpr uint64_t kExact = uint64_t(1) << 53;
    if (m > kExact) return nullptr;
    int scale = exponent - int(frac);
    if (scale <= 0) {
        if (scale < -22 || !shortDecimal(m, size_t(-scale), negative, out)) return nullptr;
        return p;
    }
    // m x 10^scale below 2^53 is an exact double, which rounds once to the float.
    static constexpr uint64_t kPow10[16] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000};
    if (scale > 15 || m > kExact / kPow10[scale]) return nullptr;
    double d = double(int64_t(m * kPow10[scale]));
    *out = float(negative ? -d : d);
    return p;
}

// The number "[-]d.d" at q, one to seven digits on each side of the point, ended within the 16
// bytes read at q by a blank, a line end or another control character: the end of the number,
// with the value that the general conversion gives; NULL for any other text. The end is found
// from the 16 bytes at once, so that the next number's reading need not wait for this one's
// digits. The 16 bytes before q must be readable too.
__attribute__((always_inline)) inline const char *quickFloat(const char *q, float *out) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    // Blanks, line ends and control characters: the callers look at the one that ends the number.
    __m128i low = _mm_min_epu8(v, _mm_set1_epi8(' '));
    unsigned stops = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(low, v)));
    __m128i k = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    unsigned digits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(k, _mm_set1_epi8(9)), k)));
    unsigned end = unsigned(__builtin_ctz(stops | 0x10000u));
    unsigned negative = q[0] == '-';
    // Besides the sign, one character that is no digit: the point, with digits on both sides.
    unsigned point = ((1u << end) - 1) & ~digits & ~negative;
    unsigned dot = unsigned(__builtin_ctz(point | 0x10000u));
    unsigned nw = dot - negative, nf = end - dot - 1;
    if (point != (1u << dot) || q[dot] != '.' || nw - 1 > 6 || nf - 1 > 6) return nullptr;
    return shortDecimal(pointedDigits(q, dot, nw, nf), nf, negative, out) ? q + end : nullptr;
}

// The exponent that ends a number at end: its letter at e, perhaps a sign, one to three digits.
// after holds the characters other than digits past the letter, a bit each at its place in the
// number. The exponent is computed whatever the text, without a branch (in a file written with
// exponents every number has one); the result says whether the text has that shape.
__attribute__((always_inline)) inline bool exponentPart(const char *q, unsigned e, unsigned end, unsigned after,
                                                        int &exponent) {
    // 1 when one character other than a digit follows the letter (it must be the sign), 0 when
    // none does, more when more do.
    unsigned esign = after >> (e + 1);
    char s = q[e + 1];
    unsigned ne = end - e - 1 - esign;
    bool shape = ((q[e] | 0x20) == 'e') & (esign <= unsigned((s == '-') | (s == '+'))) & (ne - 1 <= 2);
    // The digits from the four bytes that end the number, the last one the highest byte: pairs
    // of neighbours joined by one multiplication, then the pair with the hundreds by another.
    static constexpr uint32_t kLastDigits[4] = {0, 0x0F000000u, 0x0F0F0000u, 0x0F0F0F00u};
    uint32_t tail;
    std::memcpy(&tail, q + end - 4, 4);
    tail &= kLastDigits[ne & 3];
    tail = ((tail * 2561) >> 8) & 0x00FF00FFu;
    int value = int((tail * 6553601) >> 16);
    exponent = s == '-' ? -value : value;
    return shape;
}

// The integer of one to eight digits that ends at end, after a sign or none (sign: 1 or 0).
__attribute__((always_inline)) inline const char *shortInteger(const char *q, unsigned sign, unsigned end, float *out) {
    // The signed conversion is one instruction and rounds once.
    float x = float(int64_t(digitsValue(q + sign, end - sign)));
    *out = q[0] == '-' ? -x : x;
    return q + end;
}

// quickFloat for every spelling: the number at q as spelledFloat reads it, with the common
// shapes found from the masks of its 16 bytes (stops: the bytes at or below a space; digits)
// (a sign or none; "w.f" with one to seven digits on each side; that with an exponent of one to
// three digits and a sign or none; an integer of one to eight digits) and the others left to
// spelledFloat. Like quickFloat, the caller looks at the character that ends the number, and
// the 16 bytes before q must be readable.
__attribute__((always_inline)) inline const char *spelledFromMasks(const char *q, unsigned stops, unsigned digits,
                                                                   float *out) {
    unsigned end = unsigned(__builtin_ctz(stops | 0x10000u));
    if (end == 16) return spelledFloat(q, out);
    unsigned negative = q[0] == '-';
    unsigned sign = negative | (q[0] == '+');
    unsigned others = ((1u << end) - 1) & ~digits & ~sign;
    if (others == 0) return end - sign - 1 > 7 ? spelledFloat(q, out) : shortInteger(q, sign, end, out);
    unsigned dot = unsigned(__builtin_ctz(others));
    unsigned nw = dot - sign;
    if (q[dot] != '.' || nw - 1 > 6) return spelledFloat(q, out);
    unsigned rest = others & (others - 1);
    if (rest == 0) {
        unsigned nf = end - dot - 1;
        if (nf - 1 > 6) return spelledFloat(q, out);
        return shortDecimal(pointedDigits(q, dot, nw, nf), nf, negative, out) ? q + end : nullptr;
    }
    // "w.f" then an exponent.
    unsigned e = unsigned(__builtin_ctz(rest));
    unsigned nf = e - dot - 1;
    int exponent;
    if (!exponentPart(q, e, end, rest & (rest - 1), exponent) || nf - 1 > 6) return spelledFloat(q, out);
    // m has at most 14 digits: from 10^0 down to 10^-22 it is a short decimal.
    unsigned frac = nf - unsigned(exponent);
    if (frac > 22) return spelledFloat(q, out);
    return shortDecimal(pointedDigits(q, dot, nw, nf), frac, negative, out) ? q + end : nullptr;
}

// The stops and digits of the 16 bytes at q, a bit each.
__attribute__((always_inline)) inline void numberMasks(const char *q, unsigned &stops, unsigned &digits) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    __m128i low = _mm_min_epu8(v, _mm_set1_epi8(' '));
    stops = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(low, v)));
    __m128i k = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    digits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(k, _mm_set1_epi8(9)), k)));
}

__attribute__((always_inline)) inline const char *quickSpelledFloat(const char *q, float *out) {
    unsigned stops, digits;
    numberMasks(q, stops, digits);
    return spelledFromMasks(q, stops, digits, out);
}

// quickFloat's reading of "[-]w.f", that with the exponent printf writes ("e", a sign, two
// digits), "[-]" and one to eight digits, and spelledFromMasks's of every other number. As with
// quickFloat, the caller looks at the character that ends the number.
__attribute__((always_inline)) inline const char *quickAnyFloat(const char *q, float *out) {
    unsigned stops, digits;
    numberMasks(q, stops, digits);
    unsigned end = unsigned(__builtin_ctz(stops | 0x10000u));
    unsigned negative = q[0] == '-';
    unsigned point = ((1u << end) - 1) & ~digits & ~negative;
    unsigned dot = unsigned(__builtin_ctz(point | 0x10000u));
    unsigned nw = dot - negative;
    // The characters other than digits past the point.
    unsigned rest = point & (point - 1);
    if (__builtin_expect(rest == 0, 1)) {
        unsigned nf = end - dot - 1;
        // (Without a point, nw is too large.)
        if (__builtin_expect(nw - 1 <= 6 && nf - 1 <= 6 && q[dot] == '.', 1))
            return shortDecimal(pointedDigits(q, dot, nw, nf), nf, negative, out) ? q + end : nullptr;
        if (point == 0 && end - negative - 1 <= 7) return shortInteger(q, negative, end, out);
    } else if (rest == (3u << end) >> 4) {
        // Two of them, the last four characters but the digits of "e-05": the letter and the
        // sign. (With end below 4, no rest has that bit pattern.)
        unsigned nf = end - 4 - dot - 1;
        uint32_t tail;
        std::memcpy(&tail, q + end - 4, 4);
        // The letter in either case, then "+" (0x2B) or "-", two above it.
        uint32_t shape = ((tail & 0xFFFF) | 0x20) - 0x2B65;
        unsigned exponent = ((tail >> 16) & 0x0F) * 10 + ((tail >> 24) & 0x0F);
        // Bit 1 of the sign is set for "+".
        unsigned frac = (tail & 0x200) ? nf - exponent : nf + exponent;
        if (__builtin_expect((shape & ~0x200u) == 0 && q[dot] == '.' && nw - 1 <= 6 && nf - 1 <= 6 && frac <= 22, 1))
            return shortDecimal(pointedDigits(q, dot, nw, nf), frac, negative, out) ? q + end : nullptr;
    }
    return spelledFromMasks(q, stops, digits, out);
}

struct Scanner {
    const char *begin;
    const char *p;
    const char *end;

    Scanner(const char *b, size_t n) : begin(b), p(b), end(b + n) {}

    __attribute__((always_inline)) void skipBlanks() {
        // Most often one blank stands between words and numbers; most characters lie above it.
        if (p + 1 < end && *p == ' ' && (unsigned char)p[1] > ' ') {
            ++p;
            return;
        }
        ++longSkips;
        while (p < end && (unsigned char)*p <= ' ' && isBlank((unsigned char)*p)) ++p;
    }

    // How often skipBlanks took more than one space: while it has not, no skip crossed a line.
    unsigned longSkips = 0;

    // "%127s": false at the end of the text.
    bool word(Span *w) {
        skipBlanks();
        if (p >= end) return false;
        const char *s = p;
        const char *stop = (size_t(end - p) > kChunk) ? p + kChunk : end;
        while (p < stop && !isBlank((unsigned char)*p)) ++p;
        *w = Span{s, size_t(p - s)};
        return true;
    }

    // fgets with a 128-byte buffer: up to 127 characters, through the next line end.
    Span restOfLine() {
        const char *s = p;
        size_t room = size_t(end - p);
        if (room > kChunk) room = kChunk;
        const void *nl = std::memchr(p, '\n', room);
        p = nl ? static_cast<const char *>(nl) + 1 : p + room;
        return Span{s, size_t(p - s)};
    }

    // A literal character of a pattern.
    bool literal(char c) {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    // "%d": 1 when a number was stored, 0 on a matching failure, -1 at the end of the text.
    __attribute__((always_inline)) int readInt(int *out) {
        skipBlanks();
        if (p >= end) return -1;
        // Up to eight plain digits, read at once, fit an int as they are.
        if (size_t(end - p) >= 9) {
            uint64_t v;
            unsigned k = leadingDigits(p, &v);
            if (k != 0 && (k < 8 || !isDigit((unsigned char)p[8]))) {
                *out = int(v);
                p += k;
                return 1;
            }
            // No sign and no digit: nothing is consumed and nothing stored.
            if (k == 0 && *p != '-' && *p != '+') return 0;
        }
        // Up to nine plain digits fit an int as they are.
        unsigned d = unsigned((unsigned char)*p) - '0';
        if (d < 10) {
            const char *q = p + 1;
            const char *stop = size_t(end - p) > 9 ? p + 9 : end;
            unsigned acc = d;
            while (q < stop && (d = unsigned((unsigned char)*q) - '0') < 10) {
                acc = acc * 10 + d;
                ++q;
            }
            if (q == end || unsigned((unsigned char)*q) - '0' >= 10) {
                *out = int(acc);
                p = q;
                return 1;
            }
        }
        return readLongInt(out);
    }

    __attribute__((noinline)) int readLongInt(int *out) {
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            ++p;
        }
        const char *digits = p;
        // Indices are short: the common case needs no overflow test.
        unsigned long acc = 0;
        while (p < end && isDigit((unsigned char)*p) && p - digits < 18) acc = acc * 10 + unsigned(*p++ - '0');
        if (p == digits) return 0;
        bool saturated = false;
        while (p < end && isDigit((unsigned char)*p)) {
            unsigned d = unsigned(*p++ - '0');
            if (acc > (ULONG_MAX - d) / 10)
                saturated = true;
            else
                acc = acc * 10 + d;
        }
        // The library converts with strtol, which saturates at the range of long, and then
        // keeps the low bits that fit an int.
        long v;
        if (negative) {
            if (saturated || acc > (unsigned long)LONG_MAX + 1)
                v = LONG_MIN;
            else
                v = long(0UL - acc);
        } else {
            if (saturated || acc > (unsigned long)LONG_MAX)
                v = LONG_MAX;
            else
                v = long(acc);
        }
        *out = int(static_cast<unsigned>(static_cast<unsigned long>(v)));
        return 1;
    }

    // "%f": as readInt. The characters are collected by the library's float grammar (sign,
    // "nan", "inf" or "infinity", decimal or 0x-hexadecimal digits with one point and an
    // exponent) and the collected text is converted with correct rounding.
    __attribute__((always_inline)) int readFloat(float *out) {
        skipBlanks();
        if (p >= end) return -1;
        if (plainFloat(out)) return 1;
        return readOtherFloat(out);
    }

    __attribute__((noinline)) int readOtherFloat(float *out) {
        const char *s = p;
        bool sign = false;
        if (*p == '-' || *p == '+') {
            sign = true;
            ++p;
            if (p >= end) return 0;
        }
        char c = lower(*p);
        if (c == 'n') {
            ++p;
            if (!expect("an")) return 0;
            return parseCollectedFloat(s, size_t(p - s), out) ? 1 : 0;
        }
        if (c == 'i') {
            ++p;
            if (!expect("nf")) return 0;
            if (p < end && lower(*p) == 'i') {
                ++p;
                if (!expect("nity")) return 0;
            }
            return parseCollectedFloat(s, size_t(p - s), out) ? 1 : 0;
        }
        bool hex = false, gotDigit = false, gotDot = false, gotE = false;
        char expChar = 'e';
        if (*p == '0') {
            ++p;
            if (p < end && lower(*p) == 'x') {
                ++p;
                hex = true;
                expChar = 'p';
            } else {
                gotDigit = true;
            }
        }
        while (p < end) {
            unsigned char d = (unsigned char)*p;
            if (isDigit(d)) {
                gotDigit = true;
            } else if (!gotE && hex && isHexDigit(d)) {
                gotDigit = true;
            } else if (gotE && lower(p[-1]) == expChar && (d == '-' || d == '+')) {
            } else if (gotDigit && !gotE && lower(char(d)) == expChar) {
                gotE = gotDot = true;
            } else if (!gotDot && d == '.') {
                gotDot = true;
            } else {
                break;
            }
            ++p;
        }
        size_t n = size_t(p - s);
        if (n == size_t(sign) || (hex && n == 2 + size_t(sign))) return 0;
        return parseCollectedFloat(s, n, out) ? 1 : 0;
    }

    // The 1-based line of a position.
    int lineOf(const char *at) const {
        int line = 1;
        for (const char *q = begin; q < at;) {
            const void *nl = std::memchr(q, '\n', size_t(at - q));
            if (!nl) break;
            ++line;
            q = static_cast<const char *>(nl) + 1;
        }
        return line;
    }

private:
    // The common text "[-]digits[.digits]", ended by a character that the float grammar would
    // not take either, converted without a library call (shortDecimal).
    __attribute__((always_inline)) bool plainFloat(float *out) {
        const char *q = plainFloatAt(p, end, out);
        if (!q) return false;
        p = q;
        return true;
    }

    // plainFloat's conversion of the text at q: the end of the number, or NULL.
    __attribute__((always_inline)) static const char *plainFloatAt(const char *q, const char *end, float *out) {
        bool negative = false;
        if (*q == '-') {
            negative = true;
            ++q;
        }
        // The whole part is short as a rule, the fraction as long as the writer's precision.
        uint64_t m = 0;
        size_t digits, frac = 0;
        uint64_t whole, part;
        unsigned nw, nf = 0;
        // Fewer than eight digits on each side of the point, each side read at once.
        if (size_t(end - q) >= 17 && (nw = leadingDigits(q, &whole)) < 8 &&
            (q[nw] != '.' || (nf = leadingDigits(q + nw + 1, &part)) < 8)) {
            static constexpr uint64_t kPow[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
            if (q[nw] == '.') {
                m = whole * kPow[nf] + part;
                frac = nf;
                q += nw + 1 + nf;
            } else {
                m = whole;
                q += nw;
            }
            digits = nw + frac;
        } else {
            const char *d0 = q;
            while (q < end && isDigit((unsigned char)*q)) m = m * 10 + unsigned(*q++ - '0');
            digits = size_t(q - d0);
            if (q < end && *q == '.') {
                const char *f0 = ++q;
                digitRun(q, end, m);
                frac = size_t(q - f0);
                digits += frac;
            }
        }
        if (digits == 0 || digits > 19 || frac > 22 || m > (uint64_t(1) << 53)) return nullptr;
        if (q < end) {
            char c = lower(*q);
            if (c == 'e' || c == 'x') return nullptr;
        }
        return shortDecimal(m, frac, negative, out) ? q : nullptr;
    }

    // Each letter is consumed whether or not it matches, as the library reads them.
    bool expect(const char *letters) {
        for (; *letters; ++letters) {
            if (p >= end) return false;
            if (lower(*p++) != *letters) return false;
        }
        return true;
    }
};

// The first word of a C string made of a chunk (as sscanf's "%s" reads it), or an empty span.
inline Span firstWord(Span chunk) {
    size_t n = chunk.cLength();
    size_t i = 0;
    while (i < n && isBlank((unsigned char)chunk.p[i])) ++i;
    size_t j = i;
    while (j < n && !isBlank((unsigned char)chunk.p[j])) ++j;
    return Span{chunk.p + i, j - i};
}

inline bool parseCollectedFloat(const char *s, size_t n, float *out) {
    const char *first = s, *last = s + n;
    if (*first == '+') ++first;
    const char *q = first < last && *first == '-' ? first + 1 : first;
    bool hexText = last - q >= 2 && q[0] == '0' && lower(q[1]) == 'x';
    bool special = q < last && (lower(*q) == 'n' || lower(*q) == 'i');
    if (!hexText && !special) {
        // Plain decimal text: from_chars rounds exactly as strtof does; only results out of
        // the float range take the exact path below, which gives the infinity or zero.
        float v;
        auto r = std::from_chars(first, last, v, std::chars_format::general);
        if (r.ec == std::errc()) {
            *out = v;
            return true;
        }
        if (r.ec == std::errc::invalid_argument) return false;
    }
    // Hexadecimal, infinities, not-a-number and results out of range: strtof itself, in the
    // "C" locale whatever the process's locale is.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char small[64];
    char *buf = n < sizeof small ? small : static_cast<char *>(std::malloc(n + 1));
    if (!buf) return false;
    std::memcpy(buf, s, n);
    buf[n] = '\0';
    char *stop;
    int saved = errno;
    float v = strtof_l(buf, &stop, cLocale);
    errno = saved;
    bool ok = stop != buf;
    if (buf != small) std::free(buf);
    if (ok) *out = v;
    return ok;
}

}  // namespace kavloModel
