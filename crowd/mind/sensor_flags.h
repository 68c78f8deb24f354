#pragma once
// The behaviour record's sensor flags as the graph's conditions read them.

namespace Crowd {

struct SensorFlags {
  bool bFome = false;           // hungry
  bool bHeat = false;           // lonely
  bool bPertoProdutor = false;  // matching producer in reach
  bool bPertoPrey = false;
  bool bPertoMate = false;
  bool bConhecido = false;     // partner in reach is remembered
  bool bDesconhecido = false;  // partner in reach is not remembered
  bool bInteract = false;
  bool bNInteract = false;
  bool bEmergency = false;
  // The crowd setting `Global.hasProdutores`: it switches the distance
  // sensors between two decision tables.
  bool hasProdutores = true;
};

// Implemented by the behaviour record that owns a chain.
class SensorSource {
 public:
  virtual ~SensorSource() = default;
  virtual SensorFlags sensorFlags() const = 0;
};

}  // namespace Crowd
