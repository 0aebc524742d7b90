#pragma once
// What the game and the host say to each other about adverts: the kinds of rewarded video, how a
// watched one is counted on the game server, and the host's impression record of it.
#include <string>

#include "engine/json.h"

// Sent to the host with every rewarded video; the host picks its placement from it.
enum class AdType {
  DoubleMoney = 1,
  Roulette = 2,
  Seven = 3,
  WithDraw = 4,
  DoubleCharge = 5,
  Publicity = 6,
  ADMoney = 7,
  ADWithDrawVideoTL = 8,
  ADWithDrawVideoHB = 9,
  ADReward = 10,
  Sign = 11,
};

// How the game server books a watched video.
enum class SyncAdType {
  Normal = 1,
  DailyBenifit = 2,
};

// The host's impression record of a watched rewarded video. The game never reads it: it is passed
// on to the game server as it came, so the member names and their order are the wire format.
struct AAdInfo {
  int a_networkFirmId = 0;
  std::string a_adSourceId;
  int a_adSourceIndex = 0;
  std::string a_ecpm;
  int a_headerBiddingAdSource = 0;
  std::string a_showId;
  int a_publisherRevenue = 0;
  std::string a_currency;
  int a_country = 0;
  std::string a_placementId;
  int a_adFormat = 0;
  std::string a_ecpmPrecision;
  int a_adNetworkType = 0;
  std::string a_networkPlacementId;
  int a_ecpmLevel = 0;
  std::string a_segmentId;
  int a_scenarioId = 0;
  std::string a_scenarioRewardName;
  int a_scenarioRewardNumber = 0;
  std::string a_subChannel;
  int a_channel = 0;
  std::string a_customRule;
};
DH_RECORD(AAdInfo, a_networkFirmId, a_adSourceId, a_adSourceIndex, a_ecpm, a_headerBiddingAdSource, a_showId,
          a_publisherRevenue, a_currency, a_country, a_placementId, a_adFormat, a_ecpmPrecision, a_adNetworkType,
          a_networkPlacementId, a_ecpmLevel, a_segmentId, a_scenarioId, a_scenarioRewardName,
          a_scenarioRewardNumber, a_subChannel, a_channel, a_customRule)

// Body of the game-server request "addadcount".
struct AddAdCountReq {
  int adType = static_cast<int>(SyncAdType::Normal);  // a SyncAdType value
  AAdInfo aAdInfo;
};
DH_RECORD(AddAdCountReq, adType, aAdInfo)
