# Sourced by the misbehaving players: the handshake of a player that keeps to it, and the
# first move request. After it, $view holds the 24 points of the view.
read -r hello
echo "name $(basename "$0" .sh)"
echo "ready"
while read -r word move view rest; do
  [ "$word" = move ] && break
done
