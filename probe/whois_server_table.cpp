/*
 * Maps domain suffixes to whois hosts in a constant table and tells which of those hosts need
 * special handling. The two functions compare against the same constants that the rows use, so the
 * server of a row can be passed straight to them.
 */
#include "probe/whois_server_table.h"

namespace zarvel {

// The size also stands in the header and must change with the rows: one row too many does not
// compile, one too few leaves a last row with empty suffix and server.
const std::array<WhoisServerRow, 44> WhoisServerTable = {{
    {"com", kGenericWhoisServer},
    {"edu", kGenericWhoisServer},
    {"net", kGenericWhoisServer},
    {"com.au", kAustralianWhoisServer},
    {"edu.au", kAustralianWhoisServer},
    {"net.au", kAustralianWhoisServer},
    {"com.br", kBrazilianWhoisServer},
    {"edu.br", kBrazilianWhoisServer},
    {"com.cn", kChineseWhoisServer},
    {"cn", kChineseWhoisServer},
    {"gs.cn", kChineseWhoisServer},
    {"gov.cn", kChineseWhoisServer},
    {"gz.cn", kChineseWhoisServer},
    {"gx.cn", kChineseWhoisServer},
    {"he.cn", kChineseWhoisServer},
    {"ha.cn", kChineseWhoisServer},
    {"hb.cn", kChineseWhoisServer},
    {"hi.cn", kChineseWhoisServer},
    {"hl.cn", kChineseWhoisServer},
    {"hn.cn", kChineseWhoisServer},
    {"hk.cn", kChineseWhoisServer},
    {"jl.cn", kChineseWhoisServer},
    {"js.cn", kChineseWhoisServer},
    {"jx.cn", kChineseWhoisServer},
    {"ln.cn", kChineseWhoisServer},
    {"mo.cn", kChineseWhoisServer},
    {"net.cn", kChineseWhoisServer},
    {"nm.cn", kChineseWhoisServer},
    {"nx.cn", kChineseWhoisServer},
    {"org.cn", kChineseWhoisServer},
    {"qh.cn", kChineseWhoisServer},
    {"sc.cn", kChineseWhoisServer},
    {"sd.cn", kChineseWhoisServer},
    {"sh.cn", kChineseWhoisServer},
    {"sn.cn", kChineseWhoisServer},
    {"sx.cn", kChineseWhoisServer},
    {"tj.cn", kChineseWhoisServer},
    {"tw.cn", kChineseWhoisServer},
    {"xj.cn", kChineseWhoisServer},
    {"xz.cn", kChineseWhoisServer},
    {"yn.cn", kChineseWhoisServer},
    {"zj.cn", kChineseWhoisServer},
    {"gov", kUsGovernmentWhoisServer},
    {"org", kOrgWhoisServer},
}};

// True for the server of the com, edu and net rows, false for that of org.
bool WantsExactMatchPrefix(std::string_view server) noexcept
{
    return server == kGenericWhoisServer;
}

// Answers of such a server need a parser built with NserverLines::Yes, or their "nserver:" lines
// give no values.
bool ListsNserverLines(std::string_view server) noexcept
{
    return server == kBrazilianWhoisServer;
}

}  // namespace zarvel
