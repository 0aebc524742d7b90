// Every record the game's servers answer with, read by the record parser the client reads them
// with: the envelope, the refusal, the answers to each request, the version record, the table
// bundle, the region answer. The first byte picks the record; the rest is its JSON text.
//
// Property: a record that parses writes a text that parses back to the same record (compared by its
// text).
#include <string>
#include <tuple>

#include "engine/json.h"
#include "fuzz_support.h"
#include "online/network/net_messages.h"

namespace {

using Records = std::tuple<Response, NetError, ConnectResp, SyncAdCountResp, BindWeChatResp, WithdrawResp, VersionJson,
                           TableJson, IPInfo>;

template <class Record>
void ParseAs(std::string_view text, size_t kind) {
  Record first;
  if (!engine::ParseRecord(text, first)) return;
  const std::string written = engine::ToJsonText(first);
  Record second;
  FUZZ_CHECK(engine::ParseRecord(written, second),
             "record " + std::to_string(kind) + ": the written text does not parse: " + fuzz::Shown(written));
  const std::string again = engine::ToJsonText(second);
  FUZZ_CHECK(again == written, "record " + std::to_string(kind) + ": record -> text -> record changed it; " +
                                   fuzz::Difference(written, again));
  if constexpr (std::is_same_v<Record, IPInfo>) IsInChina(first);
}

template <size_t... I>
void Dispatch(size_t kind, std::string_view text, std::index_sequence<I...>) {
  ((kind == I ? ParseAs<std::tuple_element_t<I, Records>>(text, I) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  if (size == 0) return 0;
  constexpr size_t kCount = std::tuple_size_v<Records>;
  Dispatch(bytes[0] % kCount, fuzz::Text(bytes + 1, size - 1), std::make_index_sequence<kCount>{});
  return 0;
}
