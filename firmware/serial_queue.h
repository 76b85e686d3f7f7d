/* A byte queue between an interrupt and the main loop. One side pushes, the
 * other pops; single-byte indexes are read and written atomically. */
#ifndef BRINDEL_SERIAL_QUEUE_H
#define BRINDEL_SERIAL_QUEUE_H

#include <stdint.h>

#define SERIAL_QUEUE_SIZE 16 /* a power of two */

struct serial_queue {
  volatile uint8_t bytes[SERIAL_QUEUE_SIZE];
  volatile uint8_t head; /* next to pop */
  volatile uint8_t tail; /* next free */
};

static inline void queue_init(struct serial_queue* queue) { queue->head = queue->tail = 0; }
static inline uint8_t queue_empty(const struct serial_queue* queue) { return queue->head == queue->tail; }
static inline uint8_t queue_full(const struct serial_queue* queue) {
  return (uint8_t)(queue->tail - queue->head) == SERIAL_QUEUE_SIZE;
}
/* A push onto a full queue is dropped: no old byte is overwritten. */
static inline void queue_push(struct serial_queue* queue, uint8_t byte) {
  if (queue_full(queue)) return;
  queue->bytes[queue->tail % SERIAL_QUEUE_SIZE] = byte;
  ++queue->tail;
}
static inline uint8_t queue_pop(struct serial_queue* queue) {
  const uint8_t byte = queue->bytes[queue->head % SERIAL_QUEUE_SIZE];
  ++queue->head;
  return byte;
}

#endif
