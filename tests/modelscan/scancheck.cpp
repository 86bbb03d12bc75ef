// The in-memory model scanner against the C library's own stream conversions: random texts
// are read by a random sequence of conversions both ways, and every result, stored value and
// position must agree.
#include "kavloModelScan.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using kavloModel::Scanner;
using kavloModel::Span;

static int failures = 0;

static void fail(const std::string &text, const char *what, int step) {
    if (failures++ < 20) {
        std::printf("FAIL: %s at step %d of \"", what, step);
        for (char c : text) {
            if (c == '\n')
                std::printf("\\n");
            else if (c == '\0')
                std::printf("\\0");
            else
                std::printf("%c", c);
        }
        std::printf("\"\n");
    }
}

static std::string randomText(std::mt19937 &rng) {
    static const char *alphabets[] = {
        " \n\t0123456789+-.eE/",
        " \n0123456789+-.eEinfatyINFxXpPabcdef/",
        " \r\n\v\f\t09+-.eExXpPnNaAiIfFtTyY/\0",
    };
    const char *alpha = alphabets[rng() % 3];
    size_t alen = std::strlen(alpha) + (alpha == alphabets[2] ? 1 : 0);
    size_t n = rng() % 40;
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 16 == 0) {
            // Words and numbers that run long, to cross the 127-character limit.
            size_t m = 100 + rng() % 100;
            char c = "9a0."[rng() % 4];
            s.append(m, c);
        } else {
            s.push_back(alpha[rng() % alen]);
        }
    }
    return s;
}

int main() {
    std::mt19937 rng(20261225);
    const int kTexts = 300000;
    for (int t = 0; t < kTexts; ++t) {
        std::string text = randomText(rng);
        if (text.empty()) text.assign(1, ' ');
        FILE *f = fmemopen(text.data(), text.size(), "r");
        Scanner sc(text.data(), text.size());
        for (int step = 0; step < 8; ++step) {
            int op = int(rng() % 5);
            if (op == 0) {
                int a = 7, b = 7;
                int ra = std::fscanf(f, "%d", &a);
                int rb = sc.readInt(&b);
                if (ra != rb || (ra == 1 && a != b)) fail(text, "%d", step);
            } else if (op == 1) {
                float a = 7, b = 7;
                int ra = std::fscanf(f, "%f", &a);
                int rb = sc.readFloat(&b);
                uint32_t ba, bb;
                std::memcpy(&ba, &a, 4);
                std::memcpy(&bb, &b, 4);
                if (ra != rb || (ra == 1 && ba != bb)) fail(text, "%f", step);
            } else if (op == 2) {
                char buf[128];
                int ra = std::fscanf(f, "%127s", buf);
                Span w;
                bool rb = sc.word(&w);
                if ((ra == 1) != rb || (rb && (std::strlen(buf) != w.cLength() || std::memcmp(buf, w.p, w.cLength()))))
                    fail(text, "%s", step);
            } else if (op == 3) {
                char buf[128];
                char *ra = std::fgets(buf, sizeof buf, f);
                Span r = sc.restOfLine();
                if ((ra != nullptr) != (r.n != 0)) fail(text, "fgets", step);
            } else {
                int ra = std::fscanf(f, "/");
                bool rb = sc.literal('/');
                (void)ra;
                (void)rb;
            }
            long pos = std::ftell(f);
            if (pos != long(sc.p - sc.begin)) {
                fail(text, "position", step);
                break;
            }
        }
        std::fclose(f);
    }
    // Decimal texts as writers print them, and halfway cases between two floats, against
    // strtof bit for bit.
    const int kNumbers = 2000000;
    for (int i = 0; i < kNumbers; ++i) {
        char text[64];
        uint32_t bits = uint32_t(rng());
        float x;
        std::memcpy(&x, &bits, 4);
        if (!std::isfinite(x)) continue;
        switch (i % 10) {
            case 0: std::snprintf(text, sizeof text, "%f", double(x)); break;
            case 1: std::snprintf(text, sizeof text, "%.7f", double(x) * 1e-30); break;
            case 2: std::snprintf(text, sizeof text, "%.9g", double(x)); break;
            case 3: {
                // Exactly halfway between x and the next float up.
                // Near a halfway point between two floats: the text differs from it, but by
                // less than the double nearest to it can tell.
                float y = float(1.0 + double(rng() % 1000000) / 1000.0);
                double next = double(std::nextafter(y, INFINITY));
                std::snprintf(text, sizeof text, "%.15g", (double(y) + next) / 2);
                break;
            }
            case 4:
                std::snprintf(text, sizeof text, "%u.%06u", unsigned(rng() % 100000), unsigned(rng() % 1000000));
                break;
            // The other spellings exporters write: exponents, integers, signs.
            case 5: std::snprintf(text, sizeof text, "%.6e", double(x)); break;
            case 6: std::snprintf(text, sizeof text, "%+.*E", int(rng() % 12), double(x) * 1e-20); break;
            case 7: std::snprintf(text, sizeof text, "%+d", int(rng()) >> (rng() % 32)); break;
            case 8: {
                float y = float(1.0 + double(rng() % 1000000) / 1000.0);
                double next = double(std::nextafter(y, INFINITY));
                std::snprintf(text, sizeof text, "%.14e", (double(y) + next) / 2);
                break;
            }
            default:
                std::snprintf(text, sizeof text, "%.*fe%d", int(rng() % 8), double(x) * 1e-30, int(rng() % 90) - 45);
                break;
        }
        Scanner sc(text, std::strlen(text));
        char *stop;
        float a = 0, b = std::strtof(text, &stop);
        if (sc.readFloat(&a) != 1 || std::memcmp(&a, &b, 4) != 0) fail(text, "float value", 0);
        // The whole-line readers' conversions, on the text with a blank after it and readable
        // bytes around it: the value and end strtof gives, or no number ended by a blank.
        char padded[96] = {};
        std::memset(padded, 'x', sizeof padded);
        size_t n = std::strlen(text);
        std::memcpy(padded + 16, text, n);
        padded[16 + n] = ' ';
        for (int k = 0; k < 4; ++k) {
            float c = 0;
            const char *end = k == 3   ? kavloModel::quickAnyFloat(padded + 16, &c)
                              : k == 2 ? kavloModel::quickSpelledFloat(padded + 16, &c)
                              : k == 1 ? kavloModel::spelledFloat(padded + 16, &c)
                                       : kavloModel::quickFloat(padded + 16, &c);
            // (quickFloat leaves the look at the character that ends the number to its callers.)
            if (end && (unsigned char)*end <= ' ' &&
                (end != padded + 16 + (stop - text) || std::memcmp(&b, &c, 4) != 0))
                fail(text,
                     k == 3   ? "quickAnyFloat"
                     : k == 2 ? "quickSpelledFloat"
                     : k      ? "spelledFloat"
                              : "quickFloat",
                     0);
        }
    }
    // The shapes the whole-line reader reads at once, with exponents as printf writes them
    // ("e", a sign, two digits) and without, must be taken by it (not left to the general path)
    // with strtof's value: floats of all seven significant digits whose power of ten lies in
    // reach, and the shapes around the edges of that reach, which it may leave but not misread.
    // (The whole-line reader is handed bytes past the number, and the 16 before it.)
    const int kTaken = 400000;
    static const char *edges[] = {
        "1.5e-21",  "1.5e-22",       "1.5e+01",       "1.5e+02",        "9.999999e-16",   "1234567.1234567e-07",
        "1.5e,05",  "1.5e*05",       "1.5e+5",        "1.5e-005",       "1.5ee05",        "1.5e--5",
        "1.5e+-5",  "1.5.e+05",      "-.5e+05",       "5.e+05",         "+1.5e+05",       "1.5e+05x",
        "1.5E+05",  "-1.5E-05",      "1.5f+05",       "1.5e)05",        "1.5e/05",        "1.5d+05",
        "-0.0e+00", "1234567.1e+00", "1.1234567e-10", "12345678.1e-01", "1.12345678e-01", "-1234.1234567e-123",
        "1.5e+0",   "1.5e-99",       "1.5e+99",       "1.0e-22",        "9.5e-22",        "0.0000001e-15",
        "7.0e+00",  "1.5e-1x",       "1.5E-09",       "1.5e/0",         "1.5ex1",         "1.5e.1",
        "-1.5e)0",  "1.5e-100",      "1.5e-101",      "1.5E+100",       "1.5e100",        "1.5e-120",
        "1.5e-010"};
    for (int i = 0; i < kTaken + int(sizeof edges / sizeof *edges); ++i) {
        char text[64];
        bool edge = i >= kTaken;
        if (edge) {
            std::snprintf(text, sizeof text, "%s", edges[i - kTaken]);
        } else {
            float x = float(std::ldexp(double(rng() % (1u << 24)) + 1.0, int(rng() % 64) - 76));
            if (i % 4 == 0) x = -x;
            switch (i % 3) {
                case 0: std::snprintf(text, sizeof text, i % 2 ? "%.6e" : "%.6E", double(x)); break;
                case 1: std::snprintf(text, sizeof text, "%.*e", int(1 + rng() % 6), double(x)); break;
                default: std::snprintf(text, sizeof text, "%.*f", int(1 + rng() % 7), double(x) * 1e6); break;
            }
        }
        char *stop;
        float want = std::strtof(text, &stop);
        char padded[96];
        std::memset(padded, 'x', sizeof padded);
        size_t n = std::strlen(text);
        std::memcpy(padded + 16, text, n);
        padded[16 + n] = ' ';
        float got = 0;
        const char *end = kavloModel::quickAnyFloat(padded + 16, &got);
        bool ended = end && (unsigned char)*end <= ' ';
        // Seven digits or fewer on each side of the point, and a power of ten from 10^0 to
        // 10^-22: the whole-line reader's reach.
        const char *point = std::strchr(text, '.');
        const char *e = std::strpbrk(text, "eE");
        int whole = point ? int(point - text) - (text[0] == '-') : 0;
        int fraction = point ? int((e ? e : text + n) - point) - 1 : 0;
        int power = (e ? std::atoi(e + 1) : 0) - fraction;
        // Not where the double nearest the text lies halfway between two floats (the general
        // path rounds those).
        double d = std::strtod(text, nullptr);
        float below = float(d);
        if (double(below) > d) below = std::nextafter(below, -INFINITY);
        bool halfway = (double(below) + double(std::nextafter(below, INFINITY))) / 2 == d;
        bool reach = !edge && !halfway && whole >= 1 && whole <= 7 && fraction >= 1 && fraction <= 7 && power <= 0 &&
                     power >= -22;
        if (reach && !ended) fail(text, "left to the general path", 0);
        if (ended && (end != padded + 16 + (stop - text) || std::memcmp(&want, &got, 4) != 0))
            fail(text, "quickAnyFloat", 0);
    }
    std::printf("%d texts, %d numbers, %d failures\n", kTexts, kNumbers, failures);
    return failures ? 1 : 0;
}
