#pragma once
// Where the program finds the desktop pet service and who may serve it pictures. The product
// takes the build settings; the stand-in program points both at a loopback stand-in.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "buildconfig.h"

namespace kv {

struct Endpoints {
  QByteArray service;  // origin of the desktop pet service, without the trailing "/"
  // Plain-HTTP loopback origins that may serve pictures besides the HTTPS image domains;
  // empty in the product.
  QStringList pictureOrigins;
  // False where the service exists only while someone runs it by hand (the stand-in): the
  // program is then never registered to start at login, where it would find nothing.
  bool loginStart = true;

  static Endpoints product() { return {QByteArray(build::kServiceOrigin), {}, true}; }
};

}  // namespace kv
