#pragma once
// The texts of visits and trips, and the wait before the sync that ends a trip: pure rules over
// the service's records.

#include <QString>
#include <vector>

#include "ui/api/service_records.h"

namespace kv::visits {

// --- Visits.

// The name a visit goes by: its pet's, or the visitor's own without a pet or a pet's name.
QString visitorName(const VisitRecord& v);
// The held-visits bubble: "今天有 N 位来串门", and the first three names (with "…" for more).
QString heldTitle(size_t count);
QString heldNames(const std::vector<VisitRecord>& held);
// A row of the visits card: "name · nickname" (the pet's name only with a pet), and the grey
// line of what the visitor did and when.
QString visitText(const VisitRecord& v);
QString visitSub(const VisitRecord& v, const QString& clock);
// A friend's pet on a trip here, as a visit that the visitor window walks in.
VisitRecord guestVisit(const TripGuest& g, double nowSeconds, const QString& ownPetName);

// --- Trips.

// The status line of a friend ("" for a status of no known kind).
QString friendStatus(const QString& status);
// The trip button of a friend who receives visits.
QString friendButton(const QString& status);
// The line above the friends: the running trip, or the trips left today.
QString friendsNote(const TripFriends& f);
inline const QString kNoFriends =
    QStringLiteral("还没有电子宠物好友。在 App 附近地图或宠友配对里互相打个招呼，就能来回串门了。");

QString leavingHint(const QString& hostPetName);
QString tripNoteTitle(const TripState& t);
QString tripNoteSub(const TripState& t, const QString& clock);

// The report on the way home: title, the line of minutes and gifts, and the host's message
// line ("" without one).
QString reportTitle(const TripState& t);
QString reportSub(const TripState& t);
QString reportMessage(const TripState& t);

// Milliseconds until the sync that ends a trip: 3 s after its end, within 5 s and 15 min.
qint64 tripEndWait(double endsAtSeconds, qint64 nowWallMs);

}  // namespace kv::visits
