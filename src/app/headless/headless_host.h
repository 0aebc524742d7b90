#pragma once
// The host the headless player runs against: the scripted host, which records every call,
// answers the host's switches from the "host.*" settings and answers adverts and WeChat logins
// between frames as --host-adverts says (watch, abandon or never).
#include "online/bridge/scripted_host.h"

using HeadlessHost = ScriptedHost;
