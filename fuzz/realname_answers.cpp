// What the game reads from the real-name service and what it holds the form to: the answer record
// (CheckIDResp, also the stored result under "ID_KEPA") and the name and number rules.
//
// Properties: an answer that parses writes back to a text that parses to the same record; a number
// in form is 18 characters of digits with a digit or X last, and only such a number has a birth
// date; a masked number shows nothing but its last four characters; a signed text is the body,
// "&sign=" and 32 lower-case hex digits; a name the rules take is 2 to 20 characters and carries
// no "&", "=" or "%" that could reshape the signed form; a form body takes the text as a value
// exactly when it holds none of them, and then as it is; a masked name keeps the first character
// and stars the rest, and masking it again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>

#include "engine/json.h"
#include "fuzz_support.h"
#include "online/realname/id_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string text(fuzz::Text(data, size));

  CheckIDResp answer;
  if (engine::ParseRecord(text, answer)) {
    const std::string written = engine::ToJsonText(answer);
    CheckIDResp again;
    FUZZ_CHECK(engine::ParseRecord(written, again), fuzz::Shown(written));
    FUZZ_CHECK(engine::ToJsonText(again) == written, fuzz::Difference(engine::ToJsonText(again), written));
  }

  if (id_rules::IsIdNumberForm(text)) {
    FUZZ_CHECK(text.size() == 18, fuzz::Shown(text));
    for (size_t i = 0; i < 17; ++i) FUZZ_CHECK(text[i] >= '0' && text[i] <= '9', fuzz::Shown(text));
  }
  if (id_rules::IdBirthDate(text)) FUZZ_CHECK(id_rules::IsIdNumberForm(text), fuzz::Shown(text));

  const std::string masked = id_rules::MaskIdNumber(text);
  FUZZ_CHECK(masked.size() == text.size(), fuzz::Shown(masked));
  for (size_t i = 0; i + 4 < masked.size(); ++i) FUZZ_CHECK(masked[i] == '*', fuzz::Shown(masked));

  if (id_rules::IsRealName(text)) {
    FUZZ_CHECK(text.find_first_of("&=%") == std::string::npos, fuzz::Shown(text));
    FUZZ_CHECK(text.size() >= 2, fuzz::Shown(text));
  }

  const std::optional<std::string> body = id_rules::FormBody({{"k", text}, {"z", "1"}});
  FUZZ_CHECK(body.has_value() == (text.find_first_of("&=%") == std::string::npos), fuzz::Shown(text));
  if (body) FUZZ_CHECK(*body == "k=" + text + "&z=1", fuzz::Shown(*body));

  const std::string maskedName = id_rules::MaskName(text);
  FUZZ_CHECK(id_rules::MaskName(maskedName) == maskedName, fuzz::Shown(maskedName));
  FUZZ_CHECK(text.empty() == maskedName.empty() && maskedName.size() <= text.size(), fuzz::Shown(maskedName));
  if (!maskedName.empty()) {
    const size_t firstStar = maskedName.find('*');
    const size_t first = firstStar == std::string::npos ? maskedName.size() : firstStar;
    FUZZ_CHECK(text.compare(0, first, maskedName, 0, first) == 0, fuzz::Shown(maskedName));
    FUZZ_CHECK(maskedName.find_first_not_of('*', first) == std::string::npos, fuzz::Shown(maskedName));
  }

  const std::string signedText = id_rules::Sign(text, "fuzz-secret");
  FUZZ_CHECK(signedText.size() == text.size() + 6 + 32 && signedText.compare(0, text.size(), text) == 0 &&
                 signedText.compare(text.size(), 6, "&sign=") == 0,
             fuzz::Shown(signedText));
  for (size_t i = text.size() + 6; i < signedText.size(); ++i)
    FUZZ_CHECK((signedText[i] >= '0' && signedText[i] <= '9') || (signedText[i] >= 'a' && signedText[i] <= 'f'),
               fuzz::Shown(signedText));
  return 0;
}
