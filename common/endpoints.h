#pragma once
// Where the program finds the desktop pet service and who may serve it pictures. The product
// takes the build settings; the stand-in test program points both at a loopback stand-in.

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

  static Endpoints product() { return {QByteArray(build::kServiceOrigin), {}}; }
};

}  // namespace kv
