/*
 * Encodes RGBA pixels as PNG files in memory, measures the difference between two sets of bytes,
 * and writes an HTML table as one string. The strings pngBytes returns are the form reportPage
 * takes in each texture's levels; there they become base64 data URIs, so the page needs no files
 * beside it. Names pass through escaped before they enter the markup. The functions keep no state
 * between calls.
 */
#include "HtmlReport.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace texture2d_tool {

namespace {

// Most significant byte first, the order PNG uses: 258 is written as 00 00 01 02.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// The length counts the data alone, but the CRC covers the type as well, so the two are joined
// before it is taken. `type` must have four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put32(out,
          uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// Each three bytes make 24 bits, cut into four 6-bit digits; '=' stands in for digits with no
// input byte. The single byte "M" (0x4D) gives 19 and 16, so "TQ==".
std::string base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Through uint8_t first: where char is signed, a byte of 0x80 or more would otherwise
        // spread its sign into the upper bits.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// Text for HTML: the five characters that could end an element or attribute, escaped; control
// characters shown as '?'.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // The cast keeps bytes of UTF-8 sequences, negative in a signed char, from
                // counting as control characters.
                out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        }
    }
    return out;
}

std::string decibels(double psnr) {
    if (std::isinf(psnr)) return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", psnr);
    return text;
}

}  // namespace

std::string pngBytes(const uint8_t* rgba, uint32_t width, uint32_t height) {
    const size_t row = size_t(width) * 4;
    std::string raw;
    // PNG wants a filter byte ahead of each row, hence row + 1: a 2 x 2 picture takes (8 + 1) * 2
    // = 18 bytes.
    raw.reserve((row + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(rgba) + row * y, row);
    }
    // Room for the worst case. compress2 then sets packedSize to the length really used, and the
    // resize below cuts the rest off.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
        return {};
    packed.resize(packedSize);
    std::string header;
    put32(header, width);
    put32(header, height);
    // The length is given because the literal holds zero bytes, which would end it early as a C
    // string.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, plain
    std::string out("\x89PNG\r\n\x1A\n", 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// Sizes that differ, or no bytes, give 0. Otherwise it is 10 log10(255² / mean squared
// difference): values all off by one have a mean of 1 and give about 48.13 dB.
double psnrOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double squared = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    // Equal inputs would divide by zero below; decibels prints this infinity as "inf", with no
    // unit.
    if (squared == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / (squared / double(a.size())));
}

std::string reportPage(const std::vector<ReportTexture>& textures) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>texture2d convert</title>\n"
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
        "td,th{border:1px solid #999;padding:4px;vertical-align:top}"
        "img{image-rendering:pixelated;background:repeating-conic-gradient(#ccc 0 25%,#fff 0 "
        "50%) 0 0/16px 16px;margin:2px}</style></head>\n<body>\n<h1>texture2d convert</h1>\n"
        "<table id=\"textures\">\n<tr><th>input</th><th>output</th><th>layout</th><th>size</th>"
        "<th>levels</th><th>bytes in</th><th>bytes out</th><th>PSNR</th><th>pictures</th></tr>\n";
    for (const ReportTexture& t : textures) {
        page += "<tr class=\"texture\" data-input=\"" + escaped(t.input) + "\"><td>" +
                escaped(t.input) + "</td><td>" + escaped(t.output) + "</td><td>" +
                escaped(t.layout) + "</td><td>" + std::to_string(t.width) + " x " +
                std::to_string(t.height) + "</td><td>" + std::to_string(t.levels.size()) +
                "</td><td>" + std::to_string(t.bytesIn) + "</td><td>" + std::to_string(t.bytesOut) +
                "</td><td>" + decibels(t.psnr) + "</td><td>";
        // Base64 digits need no escaping inside the attribute. A level with no bytes still gets
        // its img element, and the script below does not count it as decoded.
        for (size_t i = 0; i < t.levels.size(); ++i)
            page += "<img alt=\"level " + std::to_string(i) + "\" src=\"data:image/png;base64," +
                    base64(t.levels[i]) + "\">";
        page += "</td></tr>\n";
    }
    // Once every picture has loaded (or failed to), the body says how many decoded.
    page +=
        "</table>\n<script>\n"
        "window.addEventListener('load', function () {\n"
        "  var images = document.images, decoded = 0;\n"
        "  for (var i = 0; i < images.length; ++i)\n"
        "    if (images[i].complete && images[i].naturalWidth > 0) ++decoded;\n"
        "  document.body.setAttribute('data-decoded', decoded + ' of ' + images.length);\n"
        "});\n</script>\n</body></html>\n";
    return page;
}

}  // namespace texture2d_tool
