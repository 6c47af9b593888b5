#version 150 compatibility
uniform vec4 colorIn;
uniform mat3 transMatrix;
in vec3 norm;
noperspective in vec3 dist;
float light(vec3 n)
{
    float l = 0.3 * abs(n.x) + 0.3 * abs(n.y) + 0.3 * abs(n.z) + abs(normalize(transMatrix * n).z);
    return max(l, 0.5);
}
void main()
{
    vec4 col = vec4((colorIn * light(norm)).rgb, 1.0);
    float nearD = min(min(dist[0], dist[1]), dist[2]);
    float e = exp2(-1.0 * nearD * nearD);
    gl_FragColor = e * vec4(0.1, 0.1, 0.1, 1.0) + (1.0 - e) * col;
}
