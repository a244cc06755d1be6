// The character set a document declares, and documents decoded by it.

#include "platform/document_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvel {
namespace {

TEST(DocumentCharset, HeaderThenMetaTagDeclares)
{
    struct Case {
        const char* name;
        std::string contentType;
        std::string document;
        std::string charset;
    };
    const std::string far = std::string(kCharsetScanBytes, ' ') + "<meta charset=\"gbk\">";
    const Case cases[] = {
        {"header", "text/html; charset=ISO-8859-1", "<html>", "iso-8859-1"},
        {"quoted header value", "text/html;Charset=\"Shift_JIS\"", "", "shift_jis"},
        {"header wins over meta", "text/html; charset=windows-1252", "<meta charset=\"gbk\">", "windows-1252"},
        {"meta charset", "text/html", "<html><head><META CHARSET=GB2312>", "gb2312"},
        {"meta http-equiv", "", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">", "big5"},
        {"meta without charset, then one with", "", "<meta name=\"x\" content=\"y\"><meta charset='euc-kr'>", "euc-kr"},
        {"charset outside a meta tag", "", "<p>charset=latin1</p>", ""},
        {"meta too far in", "", far, ""},
        {"byte-order mark wins", "text/html; charset=latin1", "\xEF\xBB\xBF<meta charset=gbk>", "utf-8"},
        {"utf-16 in a meta tag", "", "<meta charset=\"utf-16le\">", "utf-8"},
        {"label with a suffix for iconv", "text/html; charset=latin1//TRANSLIT", "", "latin1"},
        {"empty label", "text/html; charset=", "<meta charset=\"\">", ""},
        {"none", "text/html", "<html>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeclaredCharset(c.contentType, c.document), c.charset);
    }
}

TEST(DocumentCharset, DecodesByTheDeclaredCharset)
{
    struct Case {
        const char* name;
        std::string contentType;
        std::string document;
        std::string decoded;
    };
    const Case cases[] = {
        {"latin-1 read as windows-1252", "text/html; charset=iso-8859-1", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"windows-1252", "text/html; charset=windows-1252", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"shift_jis by meta", "", "<meta charset=\"Shift_JIS\">\x93\xFA\x96\x7B",
         "<meta charset=\"Shift_JIS\">\xE6\x97\xA5\xE6\x9C\xAC"},
        {"gbk by meta", "", "<meta charset=gbk>\xD6\xD0\xCE\xC4", "<meta charset=gbk>\xE4\xB8\xAD\xE6\x96\x87"},
        {"invalid bytes become U+FFFD", "text/html; charset=shift_jis", "a\x81", "a\xEF\xBF\xBD"},
        {"declared utf-8 stays", "text/html; charset=utf-8", "caf\xE9", "caf\xE9"},
        {"unknown charset stays", "text/html; charset=x-no-such", "caf\xE9", "caf\xE9"},
        {"undeclared stays", "text/html", "caf\xE9", "caf\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string document = c.document;
        DecodeDeclaredCharset(document, c.contentType);
        EXPECT_EQ(document, c.decoded);
    }
}

}  // namespace
}  // namespace zarvel
