#pragma once

// Registers the settings pages' icons (assets/setting.qrc); safe to call often.
void initSettingResources();
