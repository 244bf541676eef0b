// The secret values of a request: what the detector finds (a history then
// keeps the entry in memory only) and what the masker empties in a log line.
// One table: each row is a resource or a body and its masked form; a row
// whose masked form is the text itself carries no secret.
#include "Common/Secrets.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, because QString lives in the global
// namespace too; inside the unnamed namespace below it would not be found. Being static, it cannot
// clash with an equal helper in another test file.
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

using TKind = TSecrets::TKind;

// One row of the table. Name labels a failure, Kind and Text go to both functions under test, and
// Masked holds the whole expected result, so a change outside the secret shows as well.
struct TCase
{
  const char* Name;
  TKind Kind;
  QString Text;
  QString Masked;  // the text itself: no secret
};

// Fills Text and Masked with the same string. Such a row expects no detection and an output equal
// to the input, which guards against masking too much.
TCase Same(const char* AName, TKind AKind, const QString& AText)
{
  return {AName, AKind, AText, AText};
}

}  // namespace

TEST(Secrets, DetectedAndMaskedByShape)
{
  // Body rows mix JSON, settings lines, URLs and curl commands. A masked string keeps its quotes
  // and a number becomes an empty string, so 123456 turns into "" with the blanks around it kept,
  // while true, null and objects stay as they are.
  const TKind B = TKind::Body;
  // Resource rows are paths and queries, where the parameter name decides: q=password:x stays. The
  // name is decoded for the test but keeps its spelling in the output: pass%77ord=p%20w becomes
  // pass%77ord=, since %77 is the letter w.
  const TKind R = TKind::Resource;
  // User information in a URL is cut out together with its at sign, but curl keeps the user name
  // and the colon: -u a:b becomes -u a: in the log. A scheme word needs a token after it: basic
  // dTpw loses the token, while "Basic setup" in prose is unchanged.
  const TCase Cases[] = {
    // Objects and arrays under secret-like names: their members have names of their own.
    Same("password field mapping", B,
         QStringLiteral(R"({"mappings":{"properties":{"password":{"type":"keyword","index":false},"tokens":{"type":"keyword"}}}})")),
    Same("aggregation by_token", B, QStringLiteral(R"({"aggs":{"by_token":{"terms":{"field":"token"}}}})")),
    Same("api_key object", B, QStringLiteral(R"({"grant_type":"access","api_key":{"name":"k","role_descriptors":{}}})")),
    Same("analysis look-alikes", B,
         QStringLiteral(R"({"analysis":{"filter":{"my_token":{"type":"stop","stopwords":["a"]}},)"
                        R"("tokenizer":{"t":{"type":"standard","max_token_length":5,"token_chars":["letter"]}}}})")),
    Same("other look-alikes", B,
         QStringLiteral(R"({"hash":"h","token_count":3,"secretary":"s","keyword":"k","key":"v","monkey":"m","tokens_seen":1})")),
    Same("empty, null and false values", B, QStringLiteral(R"({"password":"","token":null,"secret":false,"pwd":[]})")),
    Same("scheme words in prose", B, QStringLiteral(R"({"text":"Basic setup for bearer bonds. Basic information."})")),
    Same("comparison, not a pair", B, QStringLiteral(R"({"script":"doc.password==params.x"})")),
    Same("colon inside a string", B, QStringLiteral(R"({"q":"password:x"})")),
    Same("curl user without password", B, QStringLiteral("curl -u elastic http://h:9200/")),
    Same("resource look-alikes", R, QStringLiteral("_analyze?tokenizer=standard&token_chars=letter&q=user:a@b.com")),
    Same("name and colon within a path", R, QStringLiteral("logs/_doc/token:abc?q=password:x")),
    Same("port and address in a query", R, QStringLiteral("http://host:9200/_search?q=a@b.com")),
    Same("empty parameter", R, QStringLiteral("_cat/indices?password=&v")),
    // Strings and numbers under secret names, at any depth.
    {"term on a secret name", B, QStringLiteral(R"({"query":{"bool":{"must_not":{"term":{"session_token":"abc"}}}}})"),
     QStringLiteral(R"({"query":{"bool":{"must_not":{"term":{"session_token":""}}}}})")},
    {"number, escaped name", B, QStringLiteral(R"({"password": 123456 ,"pass\u0077ord":"p","pin":1})"),
     QStringLiteral(R"({"password": "" ,"pass\u0077ord":"","pin":1})")},
    {"passphrase", B, QStringLiteral(R"({"secure_key_passphrase":"p"})"), QStringLiteral(R"({"secure_key_passphrase":""})")},
    {"grant with an api_key object", B,
     QStringLiteral(R"({"grant_type":"password","username":"u","password":"p","api_key":{"name":"k"}})"),
     QStringLiteral(R"({"grant_type":"password","username":"u","password":"","api_key":{"name":"k"}})")},
    {"scalars of an array", B, QStringLiteral(R"({"api_tokens":["t1",2,[true,"t3"]],"list":[{"token":"t4","id":"x"}]})"),
     QStringLiteral(R"({"api_tokens":["","",[true,""]],"list":[{"token":"","id":"x"}]})")},
    {"JSON inside a string", B, QStringLiteral(R"({"body":"{\"password\":\"x\",\"n\":1}"})"),
     QStringLiteral(R"({"body":"{\"password\":\"\",\"n\":1}"})")},
    // Comments are blanks to the server: one may stand between a name and its value.
    {"comments around the colon", B,
     QStringLiteral("{\"query\":{\"term\":{\"password\" /* : */ : // the value\n \"p1\"}}}"),
     QStringLiteral("{\"query\":{\"term\":{\"password\" /* : */ : // the value\n \"\"}}}")},
    {"a secret within a comment", B, QStringLiteral(R"({ /* "token": "t1" */ })"),
     QStringLiteral(R"({ /* "token": "" */ })")},
    // Pairs anywhere, lines, URLs in any escaping, tokens, curl.
    {"pairs at the start and on a line", B, QStringLiteral("password=x&user=y\r\nsecret='s 2'"),
     QStringLiteral("password=&user=y\r\nsecret=''")},
    {"pair inside a string", B, QStringLiteral(R"({"url":"https://x/cb?id=1&access_token=abc"})"),
     QStringLiteral(R"({"url":"https://x/cb?id=1&access_token="})")},
    {"escaped slashes", B, QStringLiteral(R"({"url":"http:\/\/u:p@h\/x"})"), QStringLiteral(R"({"url":"http:\/\/h\/x"})")},
    {"escaped at sign", B, QStringLiteral(R"({"url":"http://u:p\u0040h/x"})"), QStringLiteral(R"({"url":"http://h/x"})")},
    {"settings lines", B, QStringLiteral("xpack.security.secure_password: s3\n  token : \"t\"\nother: 1"),
     QStringLiteral("xpack.security.secure_password: \n  token : \"\"\nother: 1")},
    {"pasted curl command", B,
     QStringLiteral("curl -u elastic:pw -H \"Authorization: Basic ZWxhc3RpYzpwdw==\" --user=a:b http://h:9200/"),
     QStringLiteral("curl -u elastic: -H \"Authorization: \" --user=a: http://h:9200/")},
    {"bearer token in a string", B, QStringLiteral(R"({"note":"Bearer eyJhbGciOi.x.y"})"),
     QStringLiteral(R"({"note":"Bearer "})")},
    {"basic token of u:p", B, QStringLiteral("basic dTpw"), QStringLiteral("basic ")},
    {"parameter name all percent-encoded", R, QStringLiteral("_x?%70%61%73%73%77%6F%72%64=p1&v"),
     QStringLiteral("_x?%70%61%73%73%77%6F%72%64=&v")},
    {"parameter name partly encoded", R, QStringLiteral("_x?pass%77ord=p%20w&q=1"), QStringLiteral("_x?pass%77ord=&q=1")},
    {"user information", R, QStringLiteral("http://elastic:pw@host:9200/_cat"), QStringLiteral("http://host:9200/_cat")},
    {"user information with a slash", R, QStringLiteral("https://elastic:p/w?x@host/_cat"), QStringLiteral("https://host/_cat")},
    {"encoded URL in a parameter", R, QStringLiteral("_x?cb=http%3A%2F%2Fu%3Ap%40h%2F"),
     QStringLiteral("_x?cb=http%3A%2F%2Fh%2F")},
    {"header, token and -u after a blank", R,
     QStringLiteral("_cat/indices Authorization: Basic ZWxhc3RpYzpwdw=="), QStringLiteral("_cat/indices Authorization: ")},
    {"bare tokens", R, QStringLiteral("_cat/indices basic ZWxhc3RpYzpwdw== Bearer eyJ.abc-d_e -u a:b"),
     QStringLiteral("_cat/indices basic  Bearer  -u a:")},
  };
  for (const TCase& Case : Cases)
  {
    // The two expectations sit on the same lines for every row, so the trace adds the row's name
    // to a failure. EXPECT rather than ASSERT lets the remaining rows run after one fails.
    SCOPED_TRACE(Case.Name);
    // The expected answer is derived from the two texts. In the empty parameter row they are
    // equal, so false is expected: a secret name without a value carries nothing to hide.
    EXPECT_EQ(TSecrets::CarriesSecret(Case.Text, Case.Kind), Case.Masked != Case.Text);
    EXPECT_EQ(TSecrets::Masked(Case.Text, Case.Kind), Case.Masked);
  }
}

// Names by their last word, in any case and plural; pairs of words.
TEST(Secrets, SecretNames)
{
  // ID_TOKEN and clientSecret count by their last word, api_key by its last two. APIKEY has no
  // break between its words and must still be found. password_hash counts although a plain hash
  // does not, as the look-alike rows show.
  for (const char* Name : {"password", "Passwords", "clientSecret", "ID_TOKEN", "userPWD", "passwd", "credentials",
                           "Authorization", "secure_key_passphrase", "api_key", "apiKey", "APIKEY", "x.access-key",
                           "secret_key", "privateKey", "password_hash"})
    EXPECT_TRUE(TSecrets::IsSecretName(QString::fromLatin1(Name))) << Name;
  // Here the secret word is not the last one (by_token_count), is part of a longer word
  // (tokenizer) or lacks its partner (key). pass%77ord is refused because this function does not
  // decode; the masker still empties that parameter in a resource, so decoding has to come before
  // the name test.
  for (const char* Name : {"tokenizer", "max_token_length", "token_chars", "by_token_count", "keyword", "key",
                           "passage", "secretary", "tok", "pass%77ord", ""})
    EXPECT_FALSE(TSecrets::IsSecretName(QString::fromLatin1(Name))) << Name;
}
