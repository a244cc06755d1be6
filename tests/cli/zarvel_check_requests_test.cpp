// Label: threaded
// zarvel-check's rules and requests: --exclude/--include, --accept, the private part of the
// requests (--header, --cookie-jar, --user, ZARVEL_USER) and where it may go, and the config
// file whose keys are the long options.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/config_file.h"
#include "cli/link_rules.h"
#include "cli/options.h"
#include "support/program_run.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::HttpTestServer;

constexpr const char* kOk = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";

std::string Page(const std::string& html)
{
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(html.size()) + "\r\n\r\n" + html;
}

using ProgramRun = testing::ProgramResult;

// Runs zarvel-check in `folder` (its working folder and XDG_CONFIG_HOME, so that no config
// file of the machine counts), with these environment variables added.
ProgramRun RunZarvelCheck(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {})
{
    testing::ProgramSetting setting;
    setting.workingFolder = folder;
    setting.environment = environment;
    setting.environment.try_emplace("XDG_CONFIG_HOME", (folder / "config").string());
    setting.unset.push_back("ZARVEL_USER");
    std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    return testing::RunProgram(std::move(texts), setting);
}

TEST(ZarvelCheckRules, ReadsTheNewOptionsAndRefusesBadValuesWithoutQuotingThem)
{
    std::string error;
    const auto options = cli::ParseOptions(
        {"--exclude", "logout", "--exclude=\\.pdf$", "--include", "^https://ok", "--accept", "200..299, 403",
         "--header", "X-A: 1", "--header=X-B: two words", "--user-agent", "ci/1", "--cookie-jar", "jar.txt",
         "--user", "alice:pw:with:colons", "--proxy", "http://proxy:3128", "--scope", "https://site/docs/",
         "--config", "z.toml", "http://a/"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->excludePatterns, (std::vector<std::string>{"logout", "\\.pdf$"}));
    EXPECT_EQ(options->includePatterns, std::vector<std::string>{"^https://ok"});
    ASSERT_EQ(options->acceptedCodes.size(), 2u);
    EXPECT_TRUE(cli::IsAcceptedCode(options->acceptedCodes, 250));
    EXPECT_TRUE(cli::IsAcceptedCode(options->acceptedCodes, 403));
    EXPECT_FALSE(cli::IsAcceptedCode(options->acceptedCodes, 404));
    EXPECT_EQ(options->headers, (std::vector<std::string>{"X-A: 1", "X-B: two words"}));
    EXPECT_EQ(options->userAgent, "ci/1");
    EXPECT_EQ(options->cookieJar, "jar.txt");
    EXPECT_EQ(options->user, "alice:pw:with:colons");
    EXPECT_EQ(options->proxy, "http://proxy:3128");
    EXPECT_EQ(options->scopePrefixes, std::vector<std::string>{"https://site/docs/"});
    EXPECT_EQ(options->configFile, "z.toml");

    const std::vector<std::vector<std::string>> refused = {
        {"--exclude", "(unclosed"},
        {"--accept", "200..199"}, {"--accept", "99"}, {"--accept", "200,"}, {"--accept", "2xx"},
        {"--header", "no colon secret"}, {"--header", "Bad Name: secret"}, {"--header", "X: secret\r\nY: z"},
        {"--user", "secret-without-colon"}, {"--user", ":secret"},
        {"--strict=secret"},
    };
    for (const auto& arguments : refused) {
        SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
        std::vector<std::string> withLink = arguments;
        withLink.push_back("http://a/");
        EXPECT_FALSE(cli::ParseOptions(withLink, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(ZarvelCheckRules, IncludesWinOverExcludesAndOnceGivenListWhatIsChecked)
{
    struct Case {
        std::vector<std::string> includes;
        std::vector<std::string> excludes;
        std::map<std::string, bool> excluded;  // link -> left out
    };
    const Case cases[] = {
        {{}, {}, {{"http://a/x", false}}},
        {{}, {"/logout", "\\.pdf$"},
         {{"http://a/logout", true}, {"http://a/doc.pdf", true}, {"http://a/doc.pdf?x", false}, {"http://a/", false}}},
        {{"^https://a/"}, {}, {{"https://a/x", false}, {"http://a/x", true}, {"https://b/", true}}},
        {{"/keep/"}, {"^http://a/"}, {{"http://a/keep/1", false}, {"http://a/drop", true}, {"http://b/", true}}},
        // A link without a scheme is matched as it is requested.
        {{}, {"^http://bare\\.example/"}, {{"bare.example/x", true}, {"other.example/", false}}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto rules = cli::LinkRules::Make(c.includes, c.excludes, error);
        ASSERT_TRUE(rules) << error;
        for (const auto& [link, excluded] : c.excluded)
            EXPECT_EQ(rules->Excludes(link), excluded) << link;
    }
}

TEST(ZarvelCheckConfig, EveryLongOptionIsAKeyWithTheTypeOfItsValue)
{
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        const std::string key(option.longName);
        SCOPED_TRACE(key);
        std::string value;
        switch (option.value) {
        case cli::OptionValue::None:
            value = "true";
            break;
        case cli::OptionValue::Number:
            value = "3";
            break;
        case cli::OptionValue::Text:
            value = "\"text\"";
            break;
        case cli::OptionValue::TextList:
            value = "[\"one\", \"two\"]";
            break;
        }
        std::string error;
        const auto settings = cli::ReadConfigText(key + " = " + value + "\n", "z.toml", error);
        if (option.place == cli::OptionPlace::CommandLineOnly) {
            EXPECT_FALSE(settings);
            EXPECT_TRUE(error.starts_with("z.toml:1: key '" + key + "'")) << error;
            continue;
        }
        ASSERT_TRUE(settings) << error;
        ASSERT_EQ(settings->size(), option.value == cli::OptionValue::TextList ? 2u : 1u);
        EXPECT_EQ((*settings)[0].key, key);
        EXPECT_EQ((*settings)[0].place, "z.toml:1");
        // The same value of the wrong type is refused.
        const std::string wrong = option.value == cli::OptionValue::Number ? "\"3\"" : "3";
        EXPECT_FALSE(cli::ReadConfigText(key + " = " + wrong + "\n", "z.toml", error));
        EXPECT_TRUE(error.starts_with("z.toml:1: key '" + key + "' takes ")) << error;
    }
}

TEST(ZarvelCheckConfig, ErrorsNameTheFileTheLineAndTheKey)
{
    struct Case {
        const char* text;
        const char* errorStart;
    };
    const Case cases[] = {
        {"jobs = 4\nfrobnicate = 1\n", "z.toml:2: unknown key 'frobnicate'"},
        {"\n\n[jobs]\nx = 1\n", "z.toml:3: key 'jobs' takes a whole number"},
        {"header = [\"A: b\",\n  7]\n", "z.toml:2: key 'header' takes a string or an array of strings"},
        {"strict = \"yes\"\n", "z.toml:1: key 'strict' takes true or false"},
        {"jobs = \n", "z.toml:1:"},
        {"help = true\n", "z.toml:1: key 'help' is for the command line only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(cli::ReadConfigText(c.text, "z.toml", error));
        EXPECT_TRUE(error.starts_with(c.errorStart)) << error;
    }
    // A value of the right type that the option refuses names its place and key too.
    const std::vector<cli::ConfigSetting> settings = {{"jobs", "999", "z.toml:4"}};
    std::string error;
    EXPECT_FALSE(cli::ParseOptions({"http://a/"}, settings, error));
    EXPECT_TRUE(error.starts_with("z.toml:4: key 'jobs': ")) << error;
}

TEST(ZarvelCheckConfig, TheCommandLineWins)
{
    std::string error;
    const auto settings = cli::ReadConfigText("jobs = 8\nstrict = true\nheader = [\"A: file\", \"B: file\"]\n"
                                              "format = \"json\"\nfile = \"from-file.txt\"\n",
                                              "z.toml", error);
    ASSERT_TRUE(settings) << error;

    const auto fileOnly = cli::ParseOptions({}, *settings, error);
    ASSERT_TRUE(fileOnly) << error;
    EXPECT_EQ(fileOnly->jobs, 8);
    EXPECT_TRUE(fileOnly->strict);
    EXPECT_EQ(fileOnly->headers, (std::vector<std::string>{"A: file", "B: file"}));
    EXPECT_EQ(fileOnly->format, cli::OutputFormat::Json);
    ASSERT_EQ(fileOnly->sources.size(), 1u);
    EXPECT_EQ(fileOnly->sources[0].value, "from-file.txt");

    const auto both = cli::ParseOptions({"-j2", "--header", "C: line", "--format=csv", "http://a/"}, *settings, error);
    ASSERT_TRUE(both) << error;
    EXPECT_EQ(both->jobs, 2);
    EXPECT_TRUE(both->strict);
    EXPECT_EQ(both->headers, std::vector<std::string>{"C: line"});
    EXPECT_EQ(both->format, cli::OutputFormat::Csv);
    // The command line names links, so the file's link sources do not count.
    ASSERT_EQ(both->sources.size(), 1u);
    EXPECT_EQ(both->sources[0].value, "http://a/");
}

TEST(ZarvelCheckConfig, FoundByNameThenInTheWorkingFolderThenInTheUsersConfigFolder)
{
    testing::ScopedTempDir folder;
    HttpTestServer server;
    server.SetAnswer("HTTP/1.0 403 Forbidden\r\n\r\n");
    const std::string link = server.Url("/x");

    folder.WriteFile("config/zarvel/zarvel-check.toml", "accept = \"403\"\n");
    EXPECT_EQ(RunZarvelCheck(folder.Path(), {link}).exitStatus, 0);
    folder.WriteFile("zarvel-check.toml", "format = \"json\"\n");  // found first: 403 is broken again
    const ProgramRun here = RunZarvelCheck(folder.Path(), {link});
    EXPECT_EQ(here.exitStatus, 1);
    EXPECT_TRUE(here.output.starts_with("{")) << here.output;
    const auto named = folder.WriteFile("named.toml", "accept = [\"400..403\"]\njobs = 1\n");
    EXPECT_EQ(RunZarvelCheck(folder.Path(), {"--config", named.string(), link}).exitStatus, 0);

    const auto broken = folder.WriteFile("broken.toml", "jobs = 1\njobs-per-host = 2\n");
    const ProgramRun refused = RunZarvelCheck(folder.Path(), {"--config", broken.string(), link});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.errors.find(broken.string() + ":2: unknown key 'jobs-per-host'"), std::string::npos)
        << refused.errors;
    EXPECT_EQ(RunZarvelCheck(folder.Path(), {"--config", "missing.toml", link}).exitStatus, 2);
}

TEST(ZarvelCheckRules, ExcludedLinksAreListedInJsonOnlyAndNeverRequested)
{
    testing::ScopedTempDir folder;
    HttpTestServer server;
    server.SetAnswers({{"/ok", kOk}, {"/forbidden", "HTTP/1.0 403 Forbidden\r\n\r\n"}});
    const std::vector<std::string> links = {server.Url("/ok"), server.Url("/logout"), server.Url("/forbidden")};

    std::vector<std::string> arguments = {"--exclude", "/logout$", "--accept", "200..299,403"};
    arguments.insert(arguments.end(), links.begin(), links.end());
    const ProgramRun csv = RunZarvelCheck(folder.Path(), arguments);
    EXPECT_EQ(csv.exitStatus, 0) << csv.output;
    EXPECT_EQ(csv.output.find("logout"), std::string::npos) << csv.output;
    // The accepted answer keeps its cells as answered.
    EXPECT_NE(csv.output.find("3,\"" + links[2] + "\",\"正常\",\"403\",\"Forbidden\""), std::string::npos)
        << csv.output;

    arguments.insert(arguments.begin(), {"--format", "json", "--strict"});
    const ProgramRun json = RunZarvelCheck(folder.Path(), arguments);
    EXPECT_EQ(json.exitStatus, 0) << json.output;
    EXPECT_NE(json.output.find("\"id\":\"2\",\"url\":\"" + links[1] +
                               "\",\"host\":\"\",\"code\":\"\",\"status\":\"\",\"redirection\":\"\",\"title\":\"\","
                               "\"referer\":\"\",\"class\":\"unchecked\",\"detail\":\"Excluded 已排除\","
                               "\"evidence\":{\"kind\":\"rule.excluded\""),
              std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"class\":\"ok\",\"detail\":\"OK 正常\",\"evidence\":{\"kind\":\"http.accepted\""),
              std::string::npos)
        << json.output;
    for (const testing::HttpTestRequest& request : server.Requests())
        EXPECT_NE(request.Target(), "/logout");
}

// The site's pages live under /private/; the page links to a page of its folder, to a page
// of the same server outside it, and to another server, which redirects back into the folder.
struct PrivateSite {
    HttpTestServer site;
    HttpTestServer other;

    PrivateSite()
    {
        site.SetAnswers({{"/private/index.html", Page("<a href=\"a.html\">a</a><a href=\"/public/b.html\">b</a>"
                                                      "<a href=\"" + other.Url("/c") + "\">c</a>")},
                         {"/private/a.html", kOk},
                         {"/private/back.html", kOk},
                         {"/public/b.html", kOk}});
        other.SetAnswer("HTTP/1.0 302 Found\r\nLocation: " + site.Url("/private/back.html") + "\r\n\r\n");
    }
};

TEST(ZarvelCheckRequests, HeadersCookiesAndCredentialsGoOnlyIntoTheScope)
{
    testing::ScopedTempDir folder;
    PrivateSite sites;
    const auto jar = folder.WriteFile("cookies.txt", "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\t"
                                                     "sid\tcookie-secret\n");
    const ProgramRun run = RunZarvelCheck(
        folder.Path(),
        {"--format", "json", "--header", "X-Token: header-secret", "--cookie-jar", jar.string(), "--page",
         sites.site.Url("/private/index.html")},
        {{"ZARVEL_USER", "alice:pw-secret"}});
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    // The page's scope is its folder on plain http: the password travels unencrypted there.
    EXPECT_NE(run.errors.find("warning: --user sends the password unencrypted"), std::string::npos) << run.errors;

    std::map<std::string, const testing::HttpTestRequest*> byTarget;
    const std::vector<testing::HttpTestRequest> siteRequests = sites.site.Requests();
    for (const testing::HttpTestRequest& request : siteRequests)
        byTarget[request.Target()] = &request;
    for (const char* target : {"/private/index.html", "/private/a.html"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(byTarget.contains(target));
        EXPECT_EQ(byTarget[target]->Header("X-Token"), "header-secret");
        EXPECT_EQ(byTarget[target]->Header("Cookie"), "sid=cookie-secret");
        EXPECT_EQ(byTarget[target]->Header("Authorization"), "Basic YWxpY2U6cHctc2VjcmV0");
    }
    ASSERT_TRUE(byTarget.contains("/public/b.html"));
    EXPECT_EQ(byTarget["/public/b.html"]->bytes.find("secret"), std::string::npos);
    EXPECT_EQ(byTarget["/public/b.html"]->bytes.find("Authorization"), std::string::npos);
    ASSERT_FALSE(sites.other.Requests().empty());
    for (const testing::HttpTestRequest& request : sites.other.Requests()) {
        EXPECT_EQ(request.bytes.find("secret"), std::string::npos) << request.bytes;
        EXPECT_EQ(request.bytes.find("Authorization"), std::string::npos) << request.bytes;
    }
    // The status probe does not follow the other server's redirect back into the scope.
    EXPECT_FALSE(byTarget.contains("/private/back.html"));
    for (const std::string& text : {run.output, run.errors}) {
        for (const char* secret : {"header-secret", "cookie-secret", "pw-secret", "YWxpY2U6"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(ZarvelCheckRequests, WithoutAScopeThePrivatePartGoesToNoOne)
{
    testing::ScopedTempDir folder;
    PrivateSite sites;
    const std::string link = sites.site.Url("/private/a.html");
    const ProgramRun run =
        RunZarvelCheck(folder.Path(), {"--header", "X-Token: header-secret", "--user", "alice:pw-secret", link});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errors.find("are sent to no one"), std::string::npos) << run.errors;
    ASSERT_EQ(sites.site.Requests().size(), 1u);
    EXPECT_EQ(sites.site.Requests()[0].bytes.find("secret"), std::string::npos);

    // --scope names where they may go; the command line's --user wins over ZARVEL_USER.
    const ProgramRun scoped = RunZarvelCheck(
        folder.Path(), {"--scope", sites.site.Url("/private/"), "--user", "alice:pw-secret", link},
        {{"ZARVEL_USER", "mallory:other"}});
    EXPECT_EQ(scoped.exitStatus, 0);
    EXPECT_EQ(sites.site.Requests().back().Header("Authorization"), "Basic YWxpY2U6cHctc2VjcmV0");
    EXPECT_EQ(RunZarvelCheck(folder.Path(), {"--scope", "not a url", link}).exitStatus, 2);
}

}  // namespace
}  // namespace zarvel
