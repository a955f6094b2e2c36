#pragma once
// Tells every handler registered with the settings that they changed, as a
// watcher's re-read does: outside the settings mutex, under the notification
// lock that keeps handlers from being released meanwhile. Nothing happens
// without a settings object.
namespace Ardeval
{
void NotifySettingsHandlers();
} // namespace Ardeval
